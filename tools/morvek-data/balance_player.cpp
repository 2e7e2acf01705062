#include "balance_player.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <stdexcept>

#include "combat/fight.h"
#include "db/mazes.h"

namespace morvek::data {
namespace {

constexpr int kKeysPerVisit = 200000;
constexpr std::int64_t kIdleLimitMs = 30 * 60 * 1000;
constexpr int kUnknownPromptLimit = 60;
constexpr int kRehearsals = 48;
constexpr int kRehearsalExchanges = 400;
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

// The chance that a blow of an attacker with offense a hits a defender with defense d: an
// attack roll of 1, 3, .. 2a - 1 against a defence roll of 1 .. d.
double HitChance(int a, int d) {
  const long dm = std::max(d, 1);
  if (a <= 0) return 1.0 / static_cast<double>(dm);
  const long k = std::min<long>(a, (dm + 1) / 2);
  return static_cast<double>(k * k + (a - k) * dm) / static_cast<double>(a * dm);
}

// The mean and the largest damage of a blow with offense o.
double MeanDamage(int o) {
  const int r = o % 5;
  return 3.0 * (o / 5) + (r == 0 ? 1.0 : (r + 1) / 2.0);
}
int MaxDamage(int o) { return 5 * (o / 5) + std::max(o % 5, 1); }

// The log-likelihood of a blow's damage `d` under offense o, taken as normal with the mean
// and variance of the damage roll; -inf when o cannot deal `worst`.
double DamageScore(int o, int hits, double sum, double squares, int worst) {
  if (hits == 0) return 0;
  if (MaxDamage(o) < worst) return -1e300;
  const int r = o % 5;
  const double var = std::max(0.5, 2.0 * (o / 5) + (r > 1 ? (r * r - 1) / 12.0 : 0.0));
  const double m = MeanDamage(o);
  return -0.5 * hits * std::log(var) - (squares - 2 * m * sum + hits * m * m) / (2 * var);
}

double BlowScore(double p, int hits, int misses) {
  p = std::clamp(p, 1e-6, 1 - 1e-6);
  return hits * std::log(p) + misses * std::log(1 - p);
}

// What a careful player makes of an opponent from what he has seen of it: the likeliest
// offense and defense given his own hits and misses, the opponent's hits, misses and
// damage, and a loose belief (a spread of nearly a factor of two, worth `weight` of the
// evidence) that the numbers are near `prior`.
struct Judged {
  int offense;
  int defense;
};
template <class Foe>
Judged Estimate(const Foe& foe, Judged prior, double weight) {
  const auto best_of = [](int top, const auto& score) {
    int best = 0;
    double best_score = -1e300;
    for (int v = 0; v <= top; v += std::max(1, v / 40)) {
      const double s = score(v);
      if (s > best_score) {
        best_score = s;
        best = v;
      }
    }
    return best;
  };
  const auto belief = [weight](int v, int near) {
    const double x = std::log((v + 1.0) / (near + 1.0));
    return -weight * x * x / (2 * 0.6 * 0.6);
  };
  const int offense = best_of(std::max(prior.offense * 4 + 60, 200), [&](int o) {
    double score = belief(o, prior.offense);
    for (const auto& [d, counts] : foe.their_blows_at) {
      score += BlowScore(HitChance(o, d), counts.first, counts.second);
    }
    score += DamageScore(o, foe.their_hits, static_cast<double>(foe.damage_taken),
                         static_cast<double>(foe.damage_squares), foe.worst_hit);
    return score;
  });
  const int defense = best_of(std::max(prior.defense * 4 + 60, 200), [&](int d) {
    double score = belief(d, prior.defense);
    for (const auto& [a, counts] : foe.my_blows) {
      score += BlowScore(HitChance(a, d), counts.first, counts.second);
    }
    return score;
  });
  return {offense, defense};
}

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
  void SetLineSpeed(std::uint32_t, std::uint8_t) override {}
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
    : content_(content), class_(character_class), careful_(careful), figures_(figures), rng_(seed) {
  scratch_platform_ = std::make_unique<SimPlatform>(*this);
  scratch_ = std::make_unique<Game>(*scratch_platform_);
  scratch_->random.Seed(seed ^ 0x5eedu);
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
  if (created_ && g_ != nullptr && g_->CurrentPlayer.CharacterName == Text("BLANK")) won_ = true;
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
      if (g_->LevelMaze.At(x, y).Content == c) return {x, y};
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
      if (g_->LevelMaze.At(s.x + step.dx, s.y + step.dy).Wall != 0) continue;
      dist[n.x][n.y] = dist[s.x][s.y] + 1;
      queue.push_back(n);
    }
  }
  return 1 << 20;
}

std::uint8_t SimPlayer::StepToward(Square target) {
  const PlayerRecord& p = g_->CurrentPlayer;
  const Square here{p.MazeX, p.MazeY};
  std::uint8_t best = 0;
  int best_distance = 1 << 20;
  for (const Step& step : kSteps) {
    if (step.key == '6' && here.x == kStoreX && here.y == kStoreY) continue;
    const Square n{here.x + 2 * step.dx, here.y + 2 * step.dy};
    if (!MazeRecord::OnGrid(n.x, n.y)) continue;
    if (g_->LevelMaze.At(here.x + step.dx, here.y + step.dy).Wall != 0) continue;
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
  const PlayerRecord& p = g_->CurrentPlayer;
  const std::uint8_t here = g_->LevelMaze.At(p.MazeX, p.MazeY).Content;
  if (!IsSpecial(here)) return 'Q';
  for (const Step& step : kSteps) {
    if (step.key == '6' && p.MazeX == kStoreX && p.MazeY == kStoreY) continue;
    const int x = p.MazeX + 2 * step.dx;
    const int y = p.MazeY + 2 * step.dy;
    if (!MazeRecord::OnGrid(x, y) || g_->LevelMaze.At(p.MazeX + step.dx, p.MazeY + step.dy).Wall)
      continue;
    if (!IsSpecial(g_->LevelMaze.At(x, y).Content)) return step.key;
  }
  return StepToward({kStoreX, kStoreY + 2});
}

// ----- What he knows of the content -----

const MonsterRecord* SimPlayer::FindMonster(const std::string& name) const {
  const int level = g_->CurrentPlayer.MazeLevel;
  for (const auto& m : content_.monsters[level - 1]) {
    if (std::string(m.rec.Name.view()) == name) return &m.rec;
  }
  return nullptr;
}

// What the careful player expects of the monsters of `level`: his judgement of all he has
// seen of them taken together; for a level where he has seen none, what he saw a level
// lower and a quarter more; on the first level, a match a little weaker than himself.
SimPlayer::Numbers SimPlayer::LevelGuess(int level) const {
  int stamp = 1;
  for (int l = 1; l <= level; ++l) stamp += level_seen_[l];
  if (guess_version_[level] == stamp) return guess_[level];
  Numbers base = first_numbers_;
  if (level > 1) {
    base = LevelGuess(level - 1);
    base.offense = base.offense * 5 / 4 + 1;
    base.defense = base.defense * 5 / 4 + 1;
  }
  Foe all;
  int blows = 0;
  for (const auto& [name, foe] : foes_) {
    if (foe.level != level || foe.gatekeeper) continue;
    for (const auto& [a, counts] : foe.my_blows) {
      all.my_blows[a].first += counts.first;
      all.my_blows[a].second += counts.second;
      blows += counts.first + counts.second;
    }
    for (const auto& [d, counts] : foe.their_blows_at) {
      all.their_blows_at[d].first += counts.first;
      all.their_blows_at[d].second += counts.second;
    }
    all.their_blows += foe.their_blows;
    all.their_hits += foe.their_hits;
    all.damage_taken += foe.damage_taken;
    all.damage_squares += foe.damage_squares;
    all.worst_hit = std::max(all.worst_hit, foe.worst_hit);
  }
  if (blows + all.their_blows > 0) {
    // The worst blow of the strongest says little of the rest.
    all.worst_hit = 0;
    const Judged j = Estimate(all, {base.offense, base.defense}, 1.0);
    base = {j.offense, j.defense};
  }
  guess_version_[level] = stamp;
  guess_[level] = base;
  return base;
}

// An opponent he knows nothing of: like the monsters of his level, and a gatekeeper hitting
// harder by two fifths and harder to hit by a fifth.
SimPlayer::Numbers SimPlayer::Guess(bool gatekeeper) const {
  Numbers n = LevelGuess(g_->CurrentPlayer.MazeLevel);
  if (gatekeeper) {
    n.offense = n.offense * 7 / 5;
    n.defense = n.defense * 6 / 5;
  }
  return n;
}

// His judgement of an opponent: the guess, corrected by what he saw of that name, and a
// tenth on its offence to be safe.
SimPlayer::Numbers SimPlayer::Judge(const std::string& name, bool gatekeeper) const {
  const PlayerRecord& p = g_->CurrentPlayer;
  const auto key = std::make_tuple(name, gatekeeper, seen_version_, p.Offense, p.Defense,
                                   static_cast<int>(p.MazeLevel));
  if (judged_key_ == key) return judged_;
  Numbers n = Guess(gatekeeper);
  if (const auto it = foes_.find(name); it != foes_.end()) {
    const Judged j = Estimate(it->second, {n.offense, n.defense}, 1.0);
    n = {j.offense, j.defense};
  }
  n.offense += n.offense / 10;
  judged_key_ = key;
  judged_ = n;
  return n;
}

void SimPlayer::StartWatching(const std::string& name, int opponent_health, bool gatekeeper) {
  Foe& foe = foes_[name];
  foe.level = g_->CurrentPlayer.MazeLevel;
  foe.gatekeeper = gatekeeper;
  watched_ = name;
  watching_ = true;
  watched_gatekeeper_ = gatekeeper;
  watched_health_ = opponent_health;
  my_last_health_ = g_->CurrentPlayer.Health;
  ran_last_ = false;
}

// One exchange seen to its end: his blow hit when the opponent's hit points fell, the
// opponent's when his own did (after a failed run they fell by the run's price instead).
void SimPlayer::Watch(int opponent_health, int my_health) {
  if (!watching_) return;
  Foe& foe = foes_[watched_];
  if (!ran_last_) {
    auto& mine = foe.my_blows[g_->CurrentPlayer.Offense];
    ++(opponent_health < watched_health_ ? mine.first : mine.second);
    SeeTheirBlow(foe, my_last_health_ - my_health);
    ++seen_version_;
    ++level_seen_[std::clamp(foe.level, 0, kLevels)];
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
    ++foe.my_blows[g_->CurrentPlayer.Offense].first;
    ++seen_version_;
    ++level_seen_[std::clamp(foe.level, 0, kLevels)];
  } else if (died && !ran_last_) {
    SeeTheirBlow(foe, my_last_health_);
    ++seen_version_;
    ++level_seen_[std::clamp(foe.level, 0, kLevels)];
  }
}

void SimPlayer::SeeTheirBlow(Foe& foe, int damage) {
  auto& at = foe.their_blows_at[g_->CurrentPlayer.Defense];
  ++foe.their_blows;
  if (damage <= 0) {
    ++at.second;
    return;
  }
  ++at.first;
  ++foe.their_hits;
  foe.damage_taken += damage;
  foe.damage_squares += static_cast<long>(damage) * damage;
  foe.worst_hit = std::max(foe.worst_hit, damage);
}

// Whether he knows where the gatekeeper stands: he has walked into its room.
bool SimPlayer::GateKnown() const {
  const Square gate = Find(kGatekeeper);
  return !careful_ || g_->PlayerMaze.At(gate.x, gate.y).Wall == 1;
}

// A step toward the nearest room he has not walked yet; 0 when he has walked them all.
std::uint8_t SimPlayer::Explore() {
  const PlayerRecord& p = g_->CurrentPlayer;
  std::array<std::array<std::uint8_t, MazeRecord::kHeight + 1>, MazeRecord::kWidth + 1> first{};
  std::array<std::array<bool, MazeRecord::kHeight + 1>, MazeRecord::kWidth + 1> seen{};
  std::deque<Square> queue{{p.MazeX, p.MazeY}};
  seen[p.MazeX][p.MazeY] = true;
  while (!queue.empty()) {
    const Square s = queue.front();
    queue.pop_front();
    if (first[s.x][s.y] != 0 && g_->PlayerMaze.At(s.x, s.y).Wall == 0) return first[s.x][s.y];
    for (const Step& step : kSteps) {
      if (step.key == '6' && s.x == kStoreX && s.y == kStoreY) continue;
      const Square n{s.x + 2 * step.dx, s.y + 2 * step.dy};
      if (!MazeRecord::OnGrid(n.x, n.y) || seen[n.x][n.y]) continue;
      if (g_->LevelMaze.At(s.x + step.dx, s.y + step.dy).Wall != 0) continue;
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
  Game& s = *scratch_;
  int wins = 0;
  for (int i = 0; i < kRehearsals; ++i) {
    int mine = health;
    int theirs = opp_health;
    for (int exchange = 0; exchange < kRehearsalExchanges; ++exchange) {
      if (BlowHits(s, offense, opp_defense)) theirs -= DamageRoll(s, offense);
      if (theirs <= 0) {
        ++wins;
        break;
      }
      if (BlowHits(s, opp_offense, defense)) mine -= DamageRoll(s, opp_offense);
      if (mine <= 0) break;
    }
  }
  const double odds = static_cast<double>(wins) / kRehearsals;
  odds_.emplace(key, odds);
  return odds;
}

int SimPlayer::CarriedPrice(bool weapons) const {
  const PlayerRecord& p = g_->CurrentPlayer;
  const std::uint16_t strength = weapons ? p.WeaponStrength : p.ArmourStrength;
  if (strength == 0) return 0;
  for (const auto& item : weapons ? content_.weapons : content_.armour) {
    if (item.rec.ItemCode == strength) return item.rec.ItemPrice;
  }
  return 0;
}

// The weapon and armour of his level that add the most strength for the cash he has, with
// what he carries sold back for half its price.
SimPlayer::Gear SimPlayer::PlanGear() const {
  const PlayerRecord& p = g_->CurrentPlayer;
  const std::size_t first = static_cast<std::size_t>(p.MazeLevel - 1) * 5;
  const int half_weapon = CarriedPrice(true) / 2;
  const int half_armour = CarriedPrice(false) / 2;
  Gear best;
  int best_gain = 0;
  long best_cost = 0;
  for (int w = -1; w < 5; ++w) {
    for (int a = -1; a < 5; ++a) {
      long cost = 0;
      int gain = 0;
      if (w >= 0) {
        const StoreItemRecord& item = content_.weapons[first + w].rec;
        if (item.ItemCode <= p.WeaponStrength) continue;
        cost += item.ItemPrice - (p.WeaponStrength ? half_weapon : 0);
        gain += item.ItemCode - p.WeaponStrength;
      }
      if (a >= 0) {
        const StoreItemRecord& item = content_.armour[first + a].rec;
        if (item.ItemCode <= p.ArmourStrength) continue;
        cost += item.ItemPrice - (p.ArmourStrength ? half_armour : 0);
        gain += item.ItemCode - p.ArmourStrength;
      }
      if (cost > p.Cash) continue;
      if (gain > best_gain || (gain == best_gain && gain > 0 && cost < best_cost)) {
        best = {w, a};
        best_gain = gain;
        best_cost = cost;
      }
    }
  }
  return best;
}

// Whether he can sell (if he must) and then buy item `index` at that counter now.
bool SimPlayer::CounterStepPossible(bool weapons, int index) const {
  const PlayerRecord& p = g_->CurrentPlayer;
  const std::size_t first = static_cast<std::size_t>(p.MazeLevel - 1) * 5;
  const auto& items = weapons ? content_.weapons : content_.armour;
  const std::uint16_t carried = weapons ? p.WeaponStrength : p.ArmourStrength;
  const long back = carried != 0 ? CarriedPrice(weapons) / 2 : 0;
  return p.Cash + back >= items[first + index].rec.ItemPrice;
}

bool SimPlayer::HoldsBestGear() const {
  const PlayerRecord& p = g_->CurrentPlayer;
  const std::size_t last = static_cast<std::size_t>(p.MazeLevel - 1) * 5 + 4;
  return p.WeaponStrength >= content_.weapons[last].rec.ItemCode &&
         p.ArmourStrength >= content_.armour[last].rec.ItemCode;
}

// The bargain he wants most of his level's bin, or -1: potions, a full heal when hurt, then
// the raises of offence and defence, then more moves.
int SimPlayer::WantedBargain() const {
  const PlayerRecord& p = g_->CurrentPlayer;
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
  const PlayerRecord& p = g_->CurrentPlayer;
  double odds = 0;
  if (careful_) {
    const int level = p.MazeLevel;
    if (gate_health_[level] == 0) return false;
    const Numbers n = Judge(gate_name_[level], true);
    odds = Odds(p.Offense, p.Defense, health, n.offense, n.defense, gate_health_[level]);
    // Once a day a gatekeeper that might be beaten is worth a try in good health, and
    // after a few days on the level any gatekeeper is: he runs once the fight goes badly,
    // and knows more the next time.
    const bool stuck = day_ + 1 - arrival_day_[level] >= kStuckDays;
    if (!probed_today_ && health * 100 >= p.MaxHealth * 85 && (odds >= kProbeOdds || stuck)) {
      return true;
    }
  } else {
    const GatekeeperRecord& gk = content_.gatekeepers[p.MazeLevel - 1].rec;
    odds = Odds(p.Offense, p.Defense, health, gk.Offense, gk.Defense, gk.Health);
  }
  return odds >= (HoldsBestGear() ? kLastResortOdds : kGatekeeperOdds);
}

// ----- The prompts -----

void SimPlayer::Observe() {
  const PlayerRecord& p = g_->CurrentPlayer;
  // Before he has seen anything, he takes a monster of the first level for a match a
  // little weaker than himself.
  if (first_numbers_.offense == 0) first_numbers_ = {p.Defense * 3 / 5 + 1, p.Offense * 4 / 5};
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
  }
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
  const PlayerRecord& p = g_->CurrentPlayer;
  const int level = p.MazeLevel;
  if (p.Alive == 0 || p.MovesLeft < 2) return 'Q';
  if (resting_) return Rest();
  const Square here{p.MazeX, p.MazeY};
  if (!(here == last_square_)) {
    store_done_ = false;
    last_square_ = here;
  }
  const std::uint8_t content = g_->LevelMaze.At(here.x, here.y).Content;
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
  const PlayerRecord& p = g_->CurrentPlayer;
  const std::size_t see = line.rfind("You see ");
  const std::size_t open = line.rfind(" (");
  const std::size_t hp = line.rfind(" hp)");
  if (see == std::string::npos || open == std::string::npos || hp == std::string::npos ||
      open < see) {
    Stuck("an encounter he cannot read");
  }
  const std::string name = line.substr(see + 8, open - see - 8);
  const int health = ParseNumberBefore(line, hp);
  Numbers n;
  if (careful_) {
    n = Judge(name, false);
    StartWatching(name, health, false);
  } else {
    const MonsterRecord* m = FindMonster(name);
    if (m == nullptr) Stuck("a monster he does not know: " + name);
    n = {m->Offense, m->Defense};
  }
  if (!encounter_open_) ++figures_.levels[p.MazeLevel - 1].encounters;
  encounter_open_ = true;
  if (Odds(p.Offense, p.Defense, p.Health, n.offense, n.defense, health) < kAttackOdds) {
    watching_ = false;
    return 'R';
  }
  fight_pending_ = true;
  fight_level_ = p.MazeLevel;
  fight_cash_ = p.Cash;
  fight_experience_ = p.Experience;
  ++figures_.levels[p.MazeLevel - 1].fights;
  return 'A';
}

std::uint8_t SimPlayer::FightPrompt(const std::string& line) {
  const PlayerRecord& p = g_->CurrentPlayer;
  const std::size_t hp = line.rfind(" HP ");
  const std::size_t has = line.rfind(" has ");
  if (hp == std::string::npos || has == std::string::npos) Stuck("a fight he cannot read");
  const int health = ParseNumberBefore(line, hp);
  int offense = 0;
  int defense = 0;
  if (careful_) {
    Watch(health, p.Health);
    const Numbers n = Judge(line.substr(0, has), gate_fight_);
    offense = n.offense;
    defense = n.defense;
  } else if (gate_fight_) {
    const GatekeeperRecord& gk = content_.gatekeepers[p.MazeLevel - 1].rec;
    offense = gk.Offense;
    defense = gk.Defense;
  } else {
    const MonsterRecord* m = FindMonster(line.substr(0, has));
    if (m == nullptr) Stuck("a fight with a monster he does not know: " + line);
    offense = m->Offense;
    defense = m->Defense;
  }
  const double odds = Odds(p.Offense, p.Defense, p.Health, offense, defense, health);
  // A gatekeeper that has held him up for days he fights on at worse odds.
  const int level = p.MazeLevel;
  const bool long_stuck =
      careful_ && gate_fight_ && day_ + 1 - arrival_day_[level] >= 2 * kStuckDays;
  if (odds >= (long_stuck ? kStuckStayOdds : kStayOdds)) return 'A';
  ran_last_ = true;
  return 'R';
}

std::uint8_t SimPlayer::GatekeeperPrompt() {
  // The prompt stands below the gatekeeper's name and hit points.
  const int level = g_->CurrentPlayer.MazeLevel;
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
  gate_intent_ = false;
  gate_fight_ = true;
  ++figures_.levels[g_->CurrentPlayer.MazeLevel - 1].gate_fights;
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
  const PlayerRecord& p = g_->CurrentPlayer;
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
  const PlayerRecord& p = g_->CurrentPlayer;
  if (p.Potions > 0 && p.Health * 100 < p.MaxHealth * heal_below_percent_) return 'H';
  return 'Q';
}

}  // namespace morvek::data
