#include "balance_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <stdexcept>

#include "combat/fight_rules.h"
#include "db/mazes.h"

namespace morvek::data {
namespace {

constexpr int kKeysPerVisit = 200000;
constexpr std::int64_t kIdleLimitMs = 30 * 60 * 1000;
constexpr int kUnknownPromptLimit = 60;
constexpr int kRehearsals = 48;
constexpr int kRehearsalExchanges = 400;
// What the careful player believes before he has seen anything, worth this many blows.
constexpr double kPriorWeight = 4;
// Fights he takes on, and fights he stays in, by his rehearsed chance of winning.
constexpr double kAttackOdds = 0.75;
constexpr double kStayOdds = 0.5;
constexpr double kGatekeeperOdds = 0.6;
constexpr double kLastResortOdds = 0.15;
// The careful player tries a gatekeeper once a day at these odds.
constexpr double kProbeOdds = 0.2;
constexpr int kStuckDays = 4;
constexpr double kStuckStayOdds = 0.25;
// Hurt this badly and out of potions, he goes to bed (or to the store when it is near).
constexpr int kRestBelowPercent = 50;

struct Step {
  std::uint8_t key;
  int dx;
  int dy;
};
constexpr std::array<Step, 4> kSteps = {{{'8', 0, -1}, {'2', 0, 1}, {'4', -1, 0}, {'6', 1, 0}}};

bool Has(const std::string& s, const std::string& what) {
  return s.find(what) != std::string::npos;
}

bool IsSpecial(std::uint8_t c) {
  return c == kStore || c == kVending || c == kGatekeeper || c == kKey || c == kSleeper ||
         c == kTent || IsTrapCode(c);
}

int ParseNumberBefore(const std::string& line, std::size_t end) {
  std::size_t start = end;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(line[start - 1]))) --start;
  if (start == end) return 0;
  return std::stoi(line.substr(start, end - start));
}

// The mean damage of a blow with offense o, for the measures of the report.
double MeanDamage(int o) {
  const int r = o % 5;
  return 3.0 * (o / 5) + (r == 0 ? 1.0 : (r + 1) / 2.0);
}

using Spread = std::map<int, double>;

double Total(const Spread& s) {
  double t = 0;
  for (const auto& [v, w] : s) t += w;
  return t;
}

// Every amount of a spread multiplied by `factor` (and at least 1).
Spread Scaled(const Spread& s, double factor) {
  Spread out;
  for (const auto& [v, w] : s) out[std::max(1, static_cast<int>(std::lround(v * factor)))] += w;
  return out;
}

// `more` added to `to` with a total weight of `weight`.
void AddWeighted(Spread& to, const Spread& more, double weight) {
  const double t = Total(more);
  if (t <= 0 || weight <= 0) return;
  for (const auto& [v, w] : more) to[v] += w * weight / t;
}

// Draws amounts from a spread.
class Draws {
 public:
  explicit Draws(const Spread& s) {
    double sum = 0;
    for (const auto& [v, w] : s) {
      if (w <= 0) continue;
      sum += w;
      values_.push_back(v);
      upto_.push_back(sum);
    }
  }
  int Draw(std::mt19937& rng) const {
    if (values_.empty()) return 1;
    const double u = std::uniform_real_distribution<double>(0, upto_.back())(rng);
    const auto at = std::upper_bound(upto_.begin(), upto_.end(), u) - upto_.begin();
    return values_[std::min<std::size_t>(static_cast<std::size_t>(at), values_.size() - 1)];
  }

 private:
  std::vector<int> values_;
  std::vector<double> upto_;
};

}  // namespace

// ----- The machine -----

LocalTime SimClock::Now() {
  using namespace std::chrono;
  const sys_days date = sys_days(year{1996} / March / 7) + days(day_);
  const year_month_day ymd(date);
  const std::int64_t ms = 10LL * 3600 * 1000 + ms_;
  LocalTime t;
  t.year = static_cast<int>(ymd.year());
  t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  t.hour = static_cast<int>(std::min<std::int64_t>(ms / 3600000, 23));
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.hundredths = static_cast<int>(ms / 10 % 100);
  return t;
}

class SimPlatform::NullConsole : public Console {
 public:
  void Show(const ScreenBuffer&) override {}
  void Notice(std::string_view) override {}
  bool Attached() const override { return false; }
};

class SimPlatform::PlayerKeyboard : public Keyboard {
 public:
  explicit PlayerKeyboard(SimPlayer& player) : player_(player) {}
  bool KeyWaiting() override { return true; }
  std::uint8_t ReadKey() override { return player_.NextKey(); }

 private:
  SimPlayer& player_;
};

namespace {

// The comm port of a local session, never used for a caller.
class NoPort : public CommPort {
 public:
  bool Open() override { return true; }
  void Close() override {}
  void SendByte(std::uint8_t) override {}
  std::uint8_t ReceiveByte() override { return 13; }
  bool ByteWaiting() override { return false; }
  bool CarrierPresent() override { return true; }
  void Flush() override {}
};

}  // namespace

SimPlatform::SimPlatform(SimPlayer& player)
    : player_(player),
      console_(std::make_unique<NullConsole>()),
      keyboard_(std::make_unique<PlayerKeyboard>(player)),
      files_(MakePosixFiles()) {}

SimPlatform::~SimPlatform() = default;

Console& SimPlatform::console() { return *console_; }
Keyboard& SimPlatform::keyboard() { return *keyboard_; }
std::unique_ptr<CommPort> SimPlatform::MakePort(int) { return std::make_unique<NoPort>(); }

void SimPlatform::Idle(const std::optional<LocalTime>& until, CommPort*) {
  // To the end of the wait; a wait without one (none of the player's) moves a millisecond.
  const std::int64_t ms = until ? std::max<std::int64_t>(MsBetween(clock_.Now(), *until), 1) : 1;
  clock_.Advance(ms);
  idle_ms_ += ms;
  // The player always has a key ready; only a pause waits here, and none lasts this long.
  if (idle_ms_ > kIdleLimitMs) throw std::runtime_error("the game waited without reading a key");
}

void SimPlatform::StartDay(int day) {
  clock_.StartDay(day);
  idle_ms_ = 0;
}

std::string SimPlatform::ReadLocalLine(std::size_t max_length) {
  return player_.Name().substr(0, max_length);
}

// ----- The player -----

SimPlayer::SimPlayer(const ContentSet& content, char character_class, std::uint32_t seed,
                     ClassFigures& figures, bool careful)
    : content_(content),
      class_(character_class),
      careful_(careful),
      figures_(figures),
      rng_(seed),
      fight_random_(seed ^ 0x5eedu) {
  rehearsal_rng_.seed(seed ^ 0x0dd5u);
}

std::string SimPlayer::Name() const {
  switch (class_) {
    case 'T':
      return "Tilly Thief";
    case 'M':
      return "Mervyn Magician";
    default:
      return "Wilf Warrior";
  }
}

void SimPlayer::Attach(Game* game) {
  g_ = game;
  keys_ = 0;
  unknown_prompts_ = 0;
}

void SimPlayer::BeginDay(int day) {
  day_ = day;
  levels_today_.clear();
  was_alive_ = true;
  store_done_ = false;
  last_square_ = {};
  gate_intent_ = false;
  gate_fight_ = false;
  fight_pending_ = false;
  resting_ = false;
  wander_steps_ = 0;
  probed_today_ = false;
}

void SimPlayer::EndDay() {
  for (const int level : levels_today_) ++figures_.levels[level - 1].days;
  if (created_ && g_ != nullptr && g_->caller.CurrentPlayer.CharacterName == Text("BLANK")) {
    won_ = true;
  }
}

std::uint8_t SimPlayer::NextKey() {
  if (++keys_ > kKeysPerVisit) Stuck("too many keys in one visit");
  if (!typing_.empty()) {
    const std::uint8_t key = static_cast<std::uint8_t>(typing_.front());
    typing_.erase(0, 1);
    return key;
  }
  return Decide();
}

std::string SimPlayer::CursorLine() const {
  const ScreenBuffer& s = g_->screen();
  const int row = s.WindowTop() + s.WhereY() - 1;
  const int col = s.WindowLeft() + s.WhereX() - 1;
  const auto bytes = s.RowBytes(row);
  std::string line(bytes.begin(), bytes.begin() + std::clamp(col - 1, 0, 80));
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

bool SimPlayer::ScreenShows(const std::string& text) const {
  for (int row = 1; row <= ScreenBuffer::kRows; ++row) {
    const auto bytes = g_->screen().RowBytes(row);
    if (Has(std::string(bytes.begin(), bytes.end()), text)) return true;
  }
  return false;
}

void SimPlayer::Stuck(const std::string& why) const {
  std::string screen;
  for (int row = 1; row <= ScreenBuffer::kRows; ++row) {
    const auto bytes = g_->screen().RowBytes(row);
    std::string line(bytes.begin(), bytes.end());
    line.erase(line.find_last_not_of(' ') + 1);
    screen += line + "\n";
  }
  throw std::runtime_error("balance player " + Name() + " stuck on day " +
                           std::to_string(day_ + 1) + ": " + why + "\n" + screen);
}

// The prompt nearest the cursor decides: a line may still hold an earlier answered prompt.
std::uint8_t SimPlayer::Decide() {
  // He remembers on which level he bought what he carries.
  const PlayerRecord& p = g_->caller.CurrentPlayer;
  if (p.WeaponStrength != weapon_seen_) {
    weapon_seen_ = p.WeaponStrength;
    weapon_level_ = p.MazeLevel;
  }
  if (p.ArmourStrength != armour_seen_) {
    armour_seen_ = p.ArmourStrength;
    armour_level_ = p.MazeLevel;
  }
  const std::string line = CursorLine();
  struct Prompt {
    const char* text;
    int id;
  };
  static constexpr Prompt kPrompts[] = {
      {"What is thy wish, master :", 1},
      {"ttack or <R>un", 2},
      {"ait until later", 3},
      {"Pick the item", 4},
      {"How many potions", 5},
      {"You sure? (Y/n)", 6},
      {"Are you sure (Y/n)", 6},
      {"Player Rankings", 7},
      {"use your tent", 7},
      {"reset the game", 6},
      {"who enters?", 6},
      {"Which item", 8},
      {"ENTER", 9},
      {"Character Name", 10},
  };
  int id = 0;
  std::size_t at = 0;
  for (const Prompt& p : kPrompts) {
    const std::size_t pos = line.rfind(p.text);
    if (pos != std::string::npos && (id == 0 || pos >= at)) {
      id = p.id;
      at = pos;
    }
  }
  if (id != 0) unknown_prompts_ = 0;
  // The main menu's help box speaks of ENTER too.
  if ((id == 0 || id == 9) && ScreenShows("LAY CASTLE GAME") &&
      ScreenShows("UIT TO CIVILIZATION")) {
    return 'P';
  }
  switch (id) {
    case 1:
      if (Has(line, "[LEVEL")) return LevelCommand();
      if (Has(line, "[GSTORE]")) return StoreMenu();
      if (Has(line, "[WEAPON]")) return CounterMenu(true);
      if (Has(line, "[ARMOUR]")) return CounterMenu(false);
      if (Has(line, "[BARGIN]")) return BargainMenu();
      if (Has(line, "[USEITM]")) return ItemMenu();
      if (Has(line, "[COMBAT]")) return 'C';
      return 'Q';
    case 2:
      return Has(line, "You see ") ? EncounterPrompt(line) : FightPrompt(line);
    case 3:
      return GatekeeperPrompt();
    case 4: {
      const int n = pick_;
      pick_ = 0;
      return n >= 1 && n <= 5 ? static_cast<std::uint8_t>('0' + n) : 'Q';
    }
    case 5:
      return '\r';
    case 6:
      return 'Y';
    case 7:
      return 'N';
    case 8:
      return 'Q';
    case 9:
      return '\r';
    case 10:
      typing_ = Name().substr(0, 20) + "\r";
      return NextKey();
    default:
      break;
  }
  // Screens without a prompt on the cursor's line.
  if (ScreenShows("WARRIOR") && ScreenShows("MAGICIAN") && ScreenShows("profession")) {
    created_ = true;
    return static_cast<std::uint8_t>(class_);
  }
  if (++unknown_prompts_ > kUnknownPromptLimit) Stuck("no prompt he knows");
  return '\r';
}

// ----- Walking -----

SimPlayer::Square SimPlayer::Find(std::uint8_t c) const {
  for (int y = 2; y < MazeRecord::kHeight; y += 2) {
    for (int x = 2; x < MazeRecord::kWidth; x += 2) {
      if (g_->caller.LevelMaze.At(x, y).Content == c) return {x, y};
    }
  }
  return {kStoreX, kStoreY};
}

int SimPlayer::Distance(Square from, Square to) const {
  std::array<std::array<int, MazeRecord::kHeight + 1>, MazeRecord::kWidth + 1> dist{};
  for (auto& col : dist) col.fill(-1);
  std::deque<Square> queue{from};
  dist[from.x][from.y] = 0;
  while (!queue.empty()) {
    const Square s = queue.front();
    queue.pop_front();
    if (s == to) return dist[s.x][s.y];
    for (const Step& step : kSteps) {
      if (step.key == '6' && s.x == kStoreX && s.y == kStoreY) continue;
      const Square n{s.x + 2 * step.dx, s.y + 2 * step.dy};
      if (!MazeRecord::OnGrid(n.x, n.y) || dist[n.x][n.y] >= 0) continue;
      if (g_->caller.LevelMaze.At(s.x + step.dx, s.y + step.dy).Wall != 0) continue;
      dist[n.x][n.y] = dist[s.x][s.y] + 1;
      queue.push_back(n);
    }
  }
  return 1 << 20;
}

std::uint8_t SimPlayer::StepToward(Square target) {
  const PlayerRecord& p = g_->caller.CurrentPlayer;
  const Square here{p.MazeX, p.MazeY};
  std::uint8_t best = 0;
  int best_distance = 1 << 20;
  for (const Step& step : kSteps) {
    if (step.key == '6' && here.x == kStoreX && here.y == kStoreY) continue;
    const Square n{here.x + 2 * step.dx, here.y + 2 * step.dy};
    if (!MazeRecord::OnGrid(n.x, n.y)) continue;
    if (g_->caller.LevelMaze.At(here.x + step.dx, here.y + step.dy).Wall != 0) continue;
    const int d = Distance(n, target);
    if (d < best_distance) {
      best_distance = d;
      best = step.key;
    }
  }
  if (best == 0) Stuck("walled in");
  return best;
}

// Ends the day: off any square he may not sleep on, then quit.
std::uint8_t SimPlayer::Rest() {
  resting_ = true;
  const PlayerRecord& p = g_->caller.CurrentPlayer;
  const std::uint8_t here = g_->caller.LevelMaze.At(p.MazeX, p.MazeY).Content;
  if (!IsSpecial(here)) return 'Q';
  for (const Step& step : kSteps) {
    if (step.key == '6' && p.MazeX == kStoreX && p.MazeY == kStoreY) continue;
    const int x = p.MazeX + 2 * step.dx;
    const int y = p.MazeY + 2 * step.dy;
    const MazeRecord& maze = g_->caller.LevelMaze;
    if (!MazeRecord::OnGrid(x, y) || maze.At(p.MazeX + step.dx, p.MazeY + step.dy).Wall) continue;
    if (!IsSpecial(g_->caller.LevelMaze.At(x, y).Content)) return step.key;
  }
  return StepToward({kStoreX, kStoreY + 2});
}

// ----- What he knows of the content -----

const MonsterRecord* SimPlayer::FindMonster(const std::string& name) const {
  const int level = g_->caller.CurrentPlayer.MazeLevel;
  for (const auto& m : content_.monsters[level - 1]) {
    if (std::string(m.rec.Name.view()) == name) return &m.rec;
  }
  return nullptr;
}

// What the careful player expects of the monsters of `level`: all he has seen of them taken
// together, and where he has seen little, what he saw a level lower with blows a quarter
// harder; before his first fight, monsters that land every other blow for a few points.
SimPlayer::FightView SimPlayer::LevelView(int level) const {
  const PlayerRecord& p = g_->caller.CurrentPlayer;
  FightView base;
  if (level <= 1) {
    for (int v = 1; v <= std::max(2, p.MaxHealth / 5); ++v) base.their_damage[v] = 1;
  } else {
    base = LevelView(level - 1);
    base.their_damage = Scaled(base.their_damage, 1.25);
  }
  Foe all;
  for (const auto& [name, foe] : foes_) {
    if (foe.level != level || foe.gatekeeper) continue;
    all.my_blows += foe.my_blows;
    all.my_hits += foe.my_hits;
    all.their_blows += foe.their_blows;
    all.their_hits += foe.their_hits;
    for (const auto& [d, n] : foe.damage) all.damage[d] += n;
  }
  FightView view;
  view.my_hit = (all.my_hits + kPriorWeight * base.my_hit) / (all.my_blows + kPriorWeight);
  view.their_hit =
      (all.their_hits + kPriorWeight * base.their_hit) / (all.their_blows + kPriorWeight);
  for (const auto& [d, n] : all.damage) view.their_damage[d] += n;
  AddWeighted(view.their_damage, base.their_damage, kPriorWeight);
  return view;
}

// The damage of his own blows at his offense now: what he dealt with it, and while that is
// little, what he dealt with other numbers in proportion (a stronger hand hits harder).
SimPlayer::Spread SimPlayer::MyDamage() const {
  const int offense = std::max<int>(g_->caller.CurrentPlayer.Offense, 1);
  Spread mine;
  if (const auto it = my_damage_.find(offense); it != my_damage_.end()) {
    for (const auto& [d, n] : it->second) mine[d] += n;
  }
  const double missing = 2 * kPriorWeight - Total(mine);
  if (missing > 0) {
    Spread others;
    for (const auto& [o, seen] : my_damage_) {
      if (o == offense || o <= 0) continue;
      for (const auto& [d, n] : seen) {
        others[std::max(1, static_cast<int>(std::lround(static_cast<double>(d) * offense / o)))] +=
            n;
      }
    }
    if (others.empty()) {
      for (int v = 1; v <= std::max(1, offense / 2); ++v) others[v] = 1;
    }
    AddWeighted(mine, others, missing);
  }
  return mine;
}

// His view of an opponent: what he saw of that name, filled out by what he expects of its
// level (a gatekeeper hitting harder by two fifths, more often, and harder to hit), and a
// tenth on its blows to be safe.
SimPlayer::FightView SimPlayer::View(const std::string& name, bool gatekeeper) const {
  const int level = g_->caller.CurrentPlayer.MazeLevel;
  FightView prior = LevelView(level);
  if (gatekeeper) {
    prior.their_damage = Scaled(prior.their_damage, 1.4);
    prior.their_hit = std::min(0.9, prior.their_hit + 0.1);
    prior.my_hit *= 0.85;
  }
  Foe none;
  const auto it = foes_.find(name);
  const Foe& foe = it != foes_.end() ? it->second : none;
  FightView view;
  view.my_damage = MyDamage();
  view.my_hit = (foe.my_hits + kPriorWeight * prior.my_hit) / (foe.my_blows + kPriorWeight);
  view.their_hit =
      (foe.their_hits + kPriorWeight * prior.their_hit) / (foe.their_blows + kPriorWeight);
  for (const auto& [d, n] : foe.damage) view.their_damage[d] += n;
  AddWeighted(view.their_damage, prior.their_damage, kPriorWeight);
  view.their_damage = Scaled(view.their_damage, 1.1);
  return view;
}

void SimPlayer::StartWatching(const std::string& name, int opponent_health, bool gatekeeper) {
  Foe& foe = foes_[name];
  foe.level = g_->caller.CurrentPlayer.MazeLevel;
  foe.gatekeeper = gatekeeper;
  watched_ = name;
  watching_ = true;
  watched_gatekeeper_ = gatekeeper;
  watched_health_ = opponent_health;
  my_last_health_ = g_->caller.CurrentPlayer.Health;
  ran_last_ = false;
}

// One exchange seen to its end: his blow hit when the opponent's hit points fell (by the
// damage the fight text shows), the opponent's when his own did (after a failed run they
// fell by the run's price instead).
void SimPlayer::Watch(int opponent_health, int my_health) {
  if (!watching_) return;
  Foe& foe = foes_[watched_];
  if (!ran_last_) {
    ++foe.my_blows;
    if (opponent_health < watched_health_) {
      ++foe.my_hits;
      ++my_damage_[g_->caller.CurrentPlayer.Offense][watched_health_ - opponent_health];
    }
    SeeTheirBlow(foe, my_last_health_ - my_health);
    ++seen_version_;
  }
  ran_last_ = false;
  watched_health_ = opponent_health;
  my_last_health_ = my_health;
}

void SimPlayer::WatchEnd(bool won, bool died) {
  if (!watching_) return;
  watching_ = false;
  Foe& foe = foes_[watched_];
  if (won) {
    // The last blow killed it: a hit, for more than he can tell from its hit points.
    ++foe.my_blows;
    ++foe.my_hits;
    ++seen_version_;
  } else if (died && !ran_last_) {
    SeeTheirBlow(foe, my_last_health_);
    ++seen_version_;
  }
}

void SimPlayer::SeeTheirBlow(Foe& foe, int damage) {
  ++foe.their_blows;
  if (damage <= 0) return;
  ++foe.their_hits;
  ++foe.damage[damage];
}

// ----- The measures -----

// His hit points at a prompt of the fight he is in. A fall since the last prompt that no
// failed run explains was the opponent's blow landing.
void SimPlayer::Track(int my_health, bool after_run) {
  const PlayerRecord& p = g_->caller.CurrentPlayer;
  if (!trail_.empty() && my_health < trail_.back().first && !after_run) {
    LevelFigures& f = figures_.levels[p.MazeLevel - 1];
    int offense = 0;
    if (trail_gatekeeper_) {
      offense = content_.gatekeepers[p.MazeLevel - 1].rec.Offense;
    } else if (const MonsterRecord* m = FindMonster(trail_opponent_); m != nullptr) {
      offense = m->Offense;
    }
    ++f.hits_taken;
    f.hit_share += MeanDamage(offense) / std::max<int>(p.MaxHealth, 1);
  }
  trail_.emplace_back(my_health, after_run);
}

// A death at the end of the fight he was in: sudden when the last two blows that hurt him
// (or the only one) began at 80 % of his hit points or more.
void SimPlayer::TrackDeath(int level) {
  const PlayerRecord& p = g_->caller.CurrentPlayer;
  if (trail_.empty()) return;
  Track(0, track_ran_);
  std::vector<int> before;  // his hit points before each blow that hurt him
  for (std::size_t i = 1; i < trail_.size(); ++i) {
    if (trail_[i].first < trail_[i - 1].first) before.push_back(trail_[i - 1].first);
  }
  trail_.clear();
  if (before.empty()) return;
  const int from = before.size() >= 2 ? before[before.size() - 2] : before.back();
  if (from * 100 >= p.MaxHealth * 80) ++figures_.levels[level - 1].sudden_deaths;
}

// Whether he knows where the gatekeeper stands: he has walked into its room.
bool SimPlayer::GateKnown() const {
  const Square gate = Find(kGatekeeper);
  return !careful_ || g_->caller.PlayerMaze.At(gate.x, gate.y).Wall == 1;
}

// A step toward the nearest room he has not walked yet; 0 when he has walked them all. A
// room he was killed on as he reached it counts as not walked: he never looked round it.
std::uint8_t SimPlayer::Explore() {
  const PlayerRecord& p = g_->caller.CurrentPlayer;
  std::array<std::array<std::uint8_t, MazeRecord::kHeight + 1>, MazeRecord::kWidth + 1> first{};
  std::array<std::array<bool, MazeRecord::kHeight + 1>, MazeRecord::kWidth + 1> seen{};
  std::deque<Square> queue{{p.MazeX, p.MazeY}};
  seen[p.MazeX][p.MazeY] = true;
  while (!queue.empty()) {
    const Square s = queue.front();
    queue.pop_front();
    if (first[s.x][s.y] != 0 && !walked_[p.MazeLevel][s.x][s.y]) return first[s.x][s.y];
    for (const Step& step : kSteps) {
      if (step.key == '6' && s.x == kStoreX && s.y == kStoreY) continue;
      const Square n{s.x + 2 * step.dx, s.y + 2 * step.dy};
      if (!MazeRecord::OnGrid(n.x, n.y) || seen[n.x][n.y]) continue;
      if (g_->caller.LevelMaze.At(s.x + step.dx, s.y + step.dy).Wall != 0) continue;
      seen[n.x][n.y] = true;
      first[n.x][n.y] = first[s.x][s.y] != 0 ? first[s.x][s.y] : step.key;
      queue.push_back(n);
    }
  }
  return 0;
}

// His chance of winning a fight to the end, rehearsed with the game's blow and damage rolls.
double SimPlayer::Odds(int offense, int defense, int health, int opp_offense, int opp_defense,
                       int opp_health) const {
  const auto key = std::make_tuple(offense, defense, health, opp_offense, opp_defense, opp_health);
  if (const auto it = odds_.find(key); it != odds_.end()) return it->second;
  int wins = 0;
  for (int i = 0; i < kRehearsals; ++i) {
    int mine = health;
    int theirs = opp_health;
    for (int exchange = 0; exchange < kRehearsalExchanges; ++exchange) {
      if (BlowHits(fight_random_, offense, opp_defense)) {
        theirs -= DamageRoll(fight_random_, offense);
      }
      if (theirs <= 0) {
        ++wins;
        break;
      }
      if (BlowHits(fight_random_, opp_offense, defense)) {
        mine -= DamageRoll(fight_random_, opp_offense);
      }
      if (mine <= 0) break;
    }
  }
  const double odds = static_cast<double>(wins) / kRehearsals;
  odds_.emplace(key, odds);
  return odds;
}

double SimPlayer::Odds(const FightView& view, int health, int opp_health) const {
  const Draws mine(view.my_damage);
  const Draws theirs(view.their_damage);
  std::uniform_real_distribution<double> chance(0, 1);
  int wins = 0;
  for (int i = 0; i < kRehearsals; ++i) {
    int me = health;
    int them = opp_health;
    for (int exchange = 0; exchange < kRehearsalExchanges; ++exchange) {
      if (chance(rehearsal_rng_) < view.my_hit) them -= mine.Draw(rehearsal_rng_);
      if (them <= 0) {
        ++wins;
        break;
      }
      if (chance(rehearsal_rng_) < view.their_hit) me -= theirs.Draw(rehearsal_rng_);
      if (me <= 0) break;
    }
  }
  return static_cast<double>(wins) / kRehearsals;
}

double SimPlayer::OddsAgainst(const std::string& name, bool gatekeeper, int health,
                              int opp_health) const {
  const PlayerRecord& p = g_->caller.CurrentPlayer;
  if (!careful_) {
    int offense = 0;
    int defense = 0;
    if (gatekeeper) {
      const GatekeeperRecord& gk = content_.gatekeepers[p.MazeLevel - 1].rec;
      offense = gk.Offense;
      defense = gk.Defense;
    } else {
      const MonsterRecord* m = FindMonster(name);
      if (m == nullptr) Stuck("a monster he does not know: " + name);
      offense = m->Offense;
      defense = m->Defense;
    }
    return Odds(p.Offense, p.Defense, health, offense, defense, opp_health);
  }
  // He asks again and again before he has seen more; what he saw decides, not the dice of
  // his rehearsal.
  if (view_odds_version_ != seen_version_) {
    view_odds_.clear();
    view_odds_version_ = seen_version_;
  }
  const auto key =
      std::make_tuple(name, gatekeeper, static_cast<int>(p.Offense), static_cast<int>(p.Defense),
                      static_cast<int>(p.MaxHealth), health, opp_health);
  if (const auto it = view_odds_.find(key); it != view_odds_.end()) return it->second;
  const double odds = Odds(View(name, gatekeeper), health, opp_health);
  view_odds_.emplace(key, odds);
  return odds;
}

int SimPlayer::CarriedPrice(bool weapons) const {
  const PlayerRecord& p = g_->caller.CurrentPlayer;
  const std::uint16_t strength = weapons ? p.WeaponStrength : p.ArmourStrength;
  if (strength == 0) return 0;
  for (const auto& item : weapons ? content_.weapons : content_.armour) {
    if (item.rec.ItemCode == strength) return item.rec.ItemPrice;
  }
  return 0;
}

// The weapon and armour of his level that add the most strength for the cash he has, with
// what he carries sold back for half its price. The careful player sees only names and
// prices: he takes a dearer item for a better one, and any item of a higher level's counter
// for better than one he bought lower down (the store, the instructions say, sells better
// goods the higher you climb).
SimPlayer::Gear SimPlayer::PlanGear() const {
  const PlayerRecord& p = g_->caller.CurrentPlayer;
  const std::size_t first = static_cast<std::size_t>(p.MazeLevel - 1) * 5;
  const int half_weapon = CarriedPrice(true) / 2;
  const int half_armour = CarriedPrice(false) / 2;
  // What an item is worth to him over what he carries; 0 when it is no better.
  const auto gain = [&](const StoreItemRecord& item, bool weapons) {
    const std::uint16_t carried = weapons ? p.WeaponStrength : p.ArmourStrength;
    if (!careful_) return item.ItemCode > carried ? item.ItemCode - carried : 0;
    if (carried == 0) return static_cast<int>(item.ItemPrice) + 1;
    const int bought_on = weapons ? weapon_level_ : armour_level_;
    if (bought_on < p.MazeLevel) return static_cast<int>(item.ItemPrice) + 1;
    const int paid = CarriedPrice(weapons);
    return item.ItemPrice > paid ? item.ItemPrice - paid : 0;
  };
  Gear best;
  int best_gain = 0;
  long best_cost = 0;
  for (int w = -1; w < 5; ++w) {
    for (int a = -1; a < 5; ++a) {
      long cost = 0;
      int total = 0;
      if (w >= 0) {
        const StoreItemRecord& item = content_.weapons[first + w].rec;
        const int g = gain(item, true);
        if (g <= 0) continue;
        cost += item.ItemPrice - (p.WeaponStrength ? half_weapon : 0);
        total += g;
      }
      if (a >= 0) {
        const StoreItemRecord& item = content_.armour[first + a].rec;
        const int g = gain(item, false);
        if (g <= 0) continue;
        cost += item.ItemPrice - (p.ArmourStrength ? half_armour : 0);
        total += g;
      }
      if (cost > p.Cash) continue;
      if (total > best_gain || (total == best_gain && total > 0 && cost < best_cost)) {
        best = {w, a};
        best_gain = total;
        best_cost = cost;
      }
    }
  }
  return best;
}

// Whether he can sell (if he must) and then buy item `index` at that counter now.
bool SimPlayer::CounterStepPossible(bool weapons, int index) const {
  const PlayerRecord& p = g_->caller.CurrentPlayer;
  const std::size_t first = static_cast<std::size_t>(p.MazeLevel - 1) * 5;
  const auto& items = weapons ? content_.weapons : content_.armour;
  const std::uint16_t carried = weapons ? p.WeaponStrength : p.ArmourStrength;
  const long back = carried != 0 ? CarriedPrice(weapons) / 2 : 0;
  return p.Cash + back >= items[first + index].rec.ItemPrice;
}

// Whether he carries the dearest weapon and armour of his level's store (or better).
bool SimPlayer::HoldsBestGear() const {
  const PlayerRecord& p = g_->caller.CurrentPlayer;
  const std::size_t last = static_cast<std::size_t>(p.MazeLevel - 1) * 5 + 4;
  if (!careful_) {
    return p.WeaponStrength >= content_.weapons[last].rec.ItemCode &&
           p.ArmourStrength >= content_.armour[last].rec.ItemCode;
  }
  const auto holds = [&](bool weapons) {
    const int bought_on = weapons ? weapon_level_ : armour_level_;
    const auto& items = weapons ? content_.weapons : content_.armour;
    return (weapons ? p.WeaponStrength : p.ArmourStrength) != 0 &&
           (bought_on > p.MazeLevel ||
            (bought_on == p.MazeLevel && CarriedPrice(weapons) >= items[last].rec.ItemPrice));
  };
  return holds(true) && holds(false);
}

// The bargain he wants most of his level's bin, or -1: potions, a full heal when hurt, then
// the raises of offence and defence, then more moves.
int SimPlayer::WantedBargain() const {
  const PlayerRecord& p = g_->caller.CurrentPlayer;
  const std::size_t first = static_cast<std::size_t>(p.MazeLevel - 1) * 5;
  const std::string used(p.BargainsUsed.view());
  const auto affordable = [&](int i) {
    return content_.bargains[first + i].rec.ItemPrice <= p.Cash;
  };
  for (int i = 0; i < 5; ++i) {
    const auto& item = content_.bargains[first + i].rec;
    if (item.ItemCode == 'H' && p.Potions < 5 && item.ItemPrice > 0 && affordable(i)) return i;
  }
  for (int i = 0; i < 5; ++i) {
    const auto& item = content_.bargains[first + i].rec;
    if (item.ItemCode == 'E' && p.Health * 100 < p.MaxHealth * 60 && affordable(i)) return i;
  }
  for (const char letter : std::string("AGLCINFSM")) {
    if (used.find(letter) != std::string::npos) continue;
    for (int i = 0; i < 5; ++i) {
      if (content_.bargains[first + i].rec.ItemCode == letter && affordable(i)) return i;
    }
  }
  return -1;
}

bool SimPlayer::ReadyForGatekeeper(int health) const {
  const PlayerRecord& p = g_->caller.CurrentPlayer;
  const int level = p.MazeLevel;
  double odds = 0;
  if (careful_) {
    if (gate_health_[level] == 0) return false;
    odds = OddsAgainst(gate_name_[level], true, health, gate_health_[level]);
    // Once a day a gatekeeper that might be beaten is worth a try in good health, and
    // after a few days on the level any gatekeeper is: he runs once the fight goes badly,
    // and knows more the next time.
    const bool stuck = day_ + 1 - arrival_day_[level] >= kStuckDays;
    if (!probed_today_ && health * 100 >= p.MaxHealth * 85 && (odds >= kProbeOdds || stuck)) {
      return true;
    }
  } else {
    odds = OddsAgainst("", true, health, content_.gatekeepers[level - 1].rec.Health);
  }
  return odds >= (HoldsBestGear() ? kLastResortOdds : kGatekeeperOdds);
}

// ----- The prompts -----

void SimPlayer::Observe() {
  const PlayerRecord& p = g_->caller.CurrentPlayer;
  const int level = p.MazeLevel;
  levels_today_.insert(level);
  if (arrival_day_[level] == 0) arrival_day_[level] = day_ + 1;
  bool monster_killed = false;
  if (fight_pending_) {
    fight_pending_ = false;
    if (p.Alive == 1 && (p.Cash > fight_cash_ || p.Experience > fight_experience_)) {
      ++figures_.levels[fight_level_ - 1].fights_won;
      monster_killed = true;
    }
  }
  if (watching_) {
    WatchEnd(watched_gatekeeper_ ? p.GatekeepersKilled >= level : monster_killed,
             was_alive_ && p.Alive == 0);
  }
  if (was_alive_ && p.Alive == 0) {
    ++figures_.levels[level - 1].deaths;
    if (gate_fight_) ++figures_.levels[level - 1].gate_deaths;
    TrackDeath(level);
  }
  trail_.clear();
  track_ran_ = false;
  gate_fight_ = false;
  encounter_open_ = false;
  was_alive_ = p.Alive == 1;
  for (int l = 1; l <= p.GatekeepersKilled && l <= kLevels; ++l) {
    if (gate_counted_[l] || arrival_day_[l] == 0) continue;
    gate_counted_[l] = true;
    LevelFigures& f = figures_.levels[l - 1];
    const int days = day_ + 1 - arrival_day_[l] + 1;
    ++f.gate_beaten;
    f.gate_days += days;
    f.gate_days_max = std::max(f.gate_days_max, days);
  }
}

std::uint8_t SimPlayer::LevelCommand() {
  Observe();
  const PlayerRecord& p = g_->caller.CurrentPlayer;
  const int level = p.MazeLevel;
  if (p.Alive == 0 || p.MovesLeft < 2) return 'Q';
  const Square here{p.MazeX, p.MazeY};
  walked_[level][here.x][here.y] = true;
  if (resting_) return Rest();
  if (!(here == last_square_)) {
    store_done_ = false;
    last_square_ = here;
  }
  const std::uint8_t content = g_->caller.LevelMaze.At(here.x, here.y).Content;
  const Gear gear = PlanGear();
  const bool upgrade = gear.weapon >= 0 || gear.armour >= 0;
  const Square store{kStoreX, kStoreY};

  if (content == kStore && !store_done_ && (upgrade || WantedBargain() >= 0)) {
    store_done_ = true;
    store_actions_ = 0;
    return 'E';
  }
  if (p.Potions > 0 && p.Health * 100 < p.MaxHealth * 50) {
    heal_below_percent_ = 50;
    return 'U';
  }
  if (p.Health * 100 < p.MaxHealth * kRestBelowPercent) {
    const std::size_t first = static_cast<std::size_t>(level - 1) * 5;
    bool can_restock = false;
    for (int i = 0; i < 5; ++i) {
      const auto& item = content_.bargains[first + i].rec;
      if ((item.ItemCode == 'H' || item.ItemCode == 'E') && item.ItemPrice * 2 <= p.Cash) {
        can_restock = true;
      }
    }
    if (can_restock && !(here == store) && Distance(here, store) <= 12) {
      return StepToward(store);
    }
    return Rest();
  }
  const bool beaten = p.GatekeepersKilled >= level;
  const bool key = p.LastLevelKey >= level;
  const Square gate = Find(kGatekeeper);
  if (beaten && key) {
    if (here == gate) return 'A';
    return StepToward(gate);
  }
  // The careful player looks at a gatekeeper once he knows where it stands.
  if (careful_ && !beaten && gate_health_[level] == 0 && GateKnown()) {
    return here == gate ? 'A' : StepToward(gate);
  }
  const bool ready = !beaten && ReadyForGatekeeper(p.MaxHealth);
  if (upgrade && !(here == store) && (Distance(here, store) <= 30 || ready || beaten)) {
    return StepToward(store);
  }
  if (!key && careful_) {
    if (const std::uint8_t step = Explore(); step != 0) return step;
  }
  if (!key && !careful_) return StepToward(Find(kKey));
  if (ready) {
    if (!(here == gate)) return StepToward(gate);
    if (p.Potions > 0 && p.Health * 100 < p.MaxHealth * 85) {
      heal_below_percent_ = 85;
      return 'U';
    }
    if (!ReadyForGatekeeper(p.Health)) return Rest();
    gate_intent_ = true;
    return 'A';
  }
  if (careful_ && !GateKnown()) {
    if (const std::uint8_t step = Explore(); step != 0) return step;
  }
  // Not strong enough yet: roam the level for coins.
  if (wander_steps_ <= 0 || here == wander_) {
    std::uniform_int_distribution<int> col(1, 19);
    std::uniform_int_distribution<int> row(1, 11);
    wander_ = {2 * col(rng_), 2 * row(rng_)};
    wander_steps_ = 40;
  }
  --wander_steps_;
  return StepToward(wander_);
}

std::uint8_t SimPlayer::EncounterPrompt(const std::string& line) {
  const PlayerRecord& p = g_->caller.CurrentPlayer;
  const std::size_t see = line.rfind("You see ");
  const std::size_t open = line.rfind(" (");
  const std::size_t hp = line.rfind(" hp)");
  if (see == std::string::npos || open == std::string::npos || hp == std::string::npos ||
      open < see) {
    Stuck("an encounter he cannot read");
  }
  const std::string name = line.substr(see + 8, open - see - 8);
  const int health = ParseNumberBefore(line, hp);
  if (!encounter_open_) {
    ++figures_.levels[p.MazeLevel - 1].encounters;
    trail_.clear();
    trail_opponent_ = name;
    trail_gatekeeper_ = false;
    track_ran_ = false;
  }
  encounter_open_ = true;
  Track(p.Health, track_ran_);
  if (careful_) StartWatching(name, health, false);
  if (OddsAgainst(name, false, p.Health, health) < kAttackOdds) {
    watching_ = false;
    track_ran_ = true;
    return 'R';
  }
  track_ran_ = false;
  fight_pending_ = true;
  fight_level_ = p.MazeLevel;
  fight_cash_ = p.Cash;
  fight_experience_ = p.Experience;
  ++figures_.levels[p.MazeLevel - 1].fights;
  return 'A';
}

std::uint8_t SimPlayer::FightPrompt(const std::string& line) {
  const PlayerRecord& p = g_->caller.CurrentPlayer;
  const std::size_t hp = line.rfind(" HP ");
  const std::size_t has = line.rfind(" has ");
  if (hp == std::string::npos || has == std::string::npos) Stuck("a fight he cannot read");
  const int health = ParseNumberBefore(line, hp);
  const int level = p.MazeLevel;
  const std::string name = gate_fight_ ? gate_name_[level] : line.substr(0, has);
  Track(p.Health, track_ran_);
  track_ran_ = false;
  if (careful_) Watch(health, p.Health);
  const double odds = OddsAgainst(name, gate_fight_, p.Health, health);
  // A gatekeeper that has held him up for days he fights on at worse odds.
  const bool long_stuck =
      careful_ && gate_fight_ && day_ + 1 - arrival_day_[level] >= 2 * kStuckDays;
  if (odds >= (long_stuck ? kStuckStayOdds : kStayOdds)) return 'A';
  ran_last_ = true;
  track_ran_ = true;
  return 'R';
}

std::uint8_t SimPlayer::GatekeeperPrompt() {
  // The prompt stands below the gatekeeper's name and hit points.
  const PlayerRecord& p = g_->caller.CurrentPlayer;
  const int level = p.MazeLevel;
  const auto row = g_->screen().RowBytes(16);
  const std::string line(row.begin(), row.end());
  const std::size_t has = line.find(" has ");
  const std::size_t hp = line.find(" hitpoints");
  if (has != std::string::npos && hp != std::string::npos) {
    gate_name_[level] = line.substr(0, has);
    gate_health_[level] = ParseNumberBefore(line, hp);
  }
  if (!gate_intent_) return 'W';
  if (careful_) {
    StartWatching(gate_name_[level], gate_health_[level], true);
    probed_today_ = true;
  }
  trail_.clear();
  trail_opponent_ = gate_name_[level];
  trail_gatekeeper_ = true;
  track_ran_ = false;
  Track(p.Health, false);
  gate_intent_ = false;
  gate_fight_ = true;
  ++figures_.levels[level - 1].gate_fights;
  return 'A';
}

std::uint8_t SimPlayer::StoreMenu() {
  if (++store_actions_ > 40) return 'L';
  const Gear gear = PlanGear();
  if (gear.weapon >= 0 && CounterStepPossible(true, gear.weapon)) return 'W';
  if (gear.armour >= 0 && CounterStepPossible(false, gear.armour)) return 'A';
  if (WantedBargain() >= 0) return 'B';
  return 'L';
}

std::uint8_t SimPlayer::CounterMenu(bool weapons) {
  if (++store_actions_ > 40) return 'L';
  const PlayerRecord& p = g_->caller.CurrentPlayer;
  const Gear gear = PlanGear();
  const int target = weapons ? gear.weapon : gear.armour;
  if (target < 0 || !CounterStepPossible(weapons, target)) return 'L';
  if ((weapons ? p.WeaponStrength : p.ArmourStrength) != 0) return 'S';
  pick_ = target + 1;
  return 'B';
}

std::uint8_t SimPlayer::BargainMenu() {
  if (++store_actions_ > 40) return 'L';
  const int wanted = WantedBargain();
  if (wanted < 0) return 'L';
  pick_ = wanted + 1;
  return 'B';
}

std::uint8_t SimPlayer::ItemMenu() {
  const PlayerRecord& p = g_->caller.CurrentPlayer;
  if (p.Potions > 0 && p.Health * 100 < p.MaxHealth * heal_below_percent_) return 'H';
  return 'Q';
}

}  // namespace morvek::data
