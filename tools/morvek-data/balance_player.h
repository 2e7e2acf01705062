// The simulated player of the balance runs: a machine with a clock that moves a day at a
// time, and a player at its keyboard who reads the screen and answers every prompt of the
// game as a sensible player would.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "balance.h"
#include "content_set.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "session/game.h"

namespace morvek::data {

class SimPlayer;

// Local date and time: day `day` after 7 March 1996, from 10:00 on; waits move it on.
class SimClock : public Clock {
 public:
  LocalTime Now() override;
  void StartDay(int day) {
    day_ = day;
    ms_ = 0;
  }
  void Advance(std::int64_t ms) { ms_ += ms; }

 private:
  int day_ = 0;
  std::int64_t ms_ = 0;
};

// The machine the simulated player sits at: his keys on the local keyboard, no caller, no
// screen for a sysop, the real files.
class SimPlatform : public Platform {
 public:
  explicit SimPlatform(SimPlayer& player);
  ~SimPlatform() override;

  Console& console() override;
  Keyboard& keyboard() override;
  Clock& clock() override { return clock_; }
  Files& files() override { return *files_; }
  std::unique_ptr<CommPort> MakePort(int port) override;
  void Idle(const std::optional<LocalTime>& until, CommPort* port) override;
  std::uint32_t RandomSeed() override { return seed_; }
  std::string ReadLocalLine(std::size_t max_length) override;

  // The clock at 10:00 on day `day` of the run.
  void StartDay(int day);
  void SetSeed(std::uint32_t seed) { seed_ = seed; }

 private:
  class NullConsole;
  class PlayerKeyboard;
  SimPlayer& player_;
  SimClock clock_;
  std::unique_ptr<Console> console_;
  std::unique_ptr<Keyboard> keyboard_;
  std::unique_ptr<Files> files_;
  std::uint32_t seed_ = 1;
  std::int64_t idle_ms_ = 0;
};

// A player of one class who wants to win: he buys the best weapon and armour he can afford,
// keeps potions, fights the monsters he can beat and runs from the rest, drinks when hurt,
// sleeps when worn out, and takes on the gatekeeper once he judges the fight winnable. He
// knows the price lists and the monsters of the content, and finds his way with the level's
// map; his judgement of a fight is a rehearsal of it with the game's own blow and damage
// rolls on a generator of his own. What he does is counted into `figures`.
//
// The careful player knows only what the screen shows: an opponent's name and hit points,
// the fight text's hits, misses and damage, his own numbers, the names and prices at the
// store, the map's walls and the rooms he has walked. He finds the key and the gatekeeper by
// exploring. He does not know the rules behind a blow: he rehearses a fight with what he has
// seen, how often an opponent of that name landed a blow on him and for how much, how often
// he hit it, what his own hits dealt, and for an opponent he knows little of, what he has seen
// of the others of its level. A weapon's or armour's strength is not on the screen: he takes
// the dearer item for the better one.
class SimPlayer {
 public:
  SimPlayer(const ContentSet& content, char character_class, std::uint32_t seed,
            ClassFigures& figures, bool careful = false);

  // The game whose screen he is looking at (the next session's, or reset mode's).
  void Attach(Game* game);
  void BeginDay(int day);
  void EndDay();
  // True once his character has won the game and left it.
  bool Won() const { return won_; }

  std::string Name() const;
  // The key he presses at the prompt on the screen.
  std::uint8_t NextKey();

 private:
  struct Gear {
    int weapon = -1;  // index 0-4 of the level's item to buy, -1 to keep what he has
    int armour = -1;
  };
  struct Square {
    int x = 0;
    int y = 0;
    friend bool operator==(const Square&, const Square&) = default;
  };
  // What the careful player has seen of the opponents of one name: his blows at it, its
  // blows at him and the damage of those that landed, as the fight text shows them.
  struct Foe {
    int level = 0;
    bool gatekeeper = false;
    int my_blows = 0;
    int my_hits = 0;
    int their_blows = 0;
    int their_hits = 0;
    std::map<int, int> damage;  // damage of a landing blow -> times seen
  };
  // A spread of damage: each amount with its weight.
  using Spread = std::map<int, double>;
  // What he expects of a fight: how often each side's blows land and what they deal.
  struct FightView {
    double my_hit = 0.5;
    Spread my_damage;
    double their_hit = 0.5;
    Spread their_damage;
  };

  std::uint8_t Decide();
  std::uint8_t LevelCommand();
  std::uint8_t EncounterPrompt(const std::string& line);
  std::uint8_t FightPrompt(const std::string& line);
  std::uint8_t GatekeeperPrompt();
  std::uint8_t StoreMenu();
  std::uint8_t CounterMenu(bool weapons);
  std::uint8_t BargainMenu();
  std::uint8_t ItemMenu();
  std::uint8_t Rest();
  std::uint8_t StepToward(Square target);

  void Observe();
  Gear PlanGear() const;
  bool CounterStepPossible(bool weapons, int index) const;
  int WantedBargain() const;
  bool HoldsBestGear() const;
  bool ReadyForGatekeeper(int health) const;
  double Odds(int offense, int defense, int health, int opp_offense, int opp_defense,
              int opp_health) const;
  // The same for the careful player, rehearsed with what he has seen instead of the rules.
  double Odds(const FightView& view, int health, int opp_health) const;
  // His chance against an opponent on the screen, with the numbers the knowing player
  // knows or the careful player's view of it.
  double OddsAgainst(const std::string& name, bool gatekeeper, int health, int opp_health) const;
  const MonsterRecord* FindMonster(const std::string& name) const;
  // The careful player's view of an opponent: what he saw of that name, filled out by what
  // he saw of the others of its level.
  FightView View(const std::string& name, bool gatekeeper) const;
  FightView LevelView(int level) const;
  Spread MyDamage() const;
  bool GateKnown() const;
  void StartWatching(const std::string& name, int opponent_health, bool gatekeeper);
  void Watch(int opponent_health, int my_health);
  void SeeTheirBlow(Foe& foe, int damage);
  void WatchEnd(bool won, bool died);
  // The measures of sudden death and of the share of hit points a landing blow takes,
  // from his hit points at each prompt of a fight (for the report, not for his choices).
  void Track(int my_health, bool after_run);
  void TrackDeath(int level);
  std::uint8_t Explore();
  Square Find(std::uint8_t content) const;
  int Distance(Square from, Square to) const;
  int CarriedPrice(bool weapons) const;

  std::string CursorLine() const;
  bool ScreenShows(const std::string& text) const;
  [[noreturn]] void Stuck(const std::string& why) const;

  const ContentSet& content_;
  char class_;
  bool careful_ = false;
  std::map<std::string, Foe> foes_;
  std::string watched_;  // the opponent of the fight he is in
  bool watching_ = false;
  bool watched_gatekeeper_ = false;
  int watched_health_ = 0;
  int my_last_health_ = 0;
  bool ran_last_ = false;
  std::array<std::string, kLevels + 1> gate_name_{};
  std::array<int, kLevels + 1> gate_health_{};
  std::map<int, std::map<int, int>> my_damage_;  // his offense -> damage of his hits -> times
  bool probed_today_ = false;
  int seen_version_ = 0;  // counts what he has seen, for the views and odds kept below
  mutable std::map<std::tuple<std::string, bool, int, int, int, int, int>, double> view_odds_;
  mutable int view_odds_version_ = -1;
  // His hit points at the prompts of the fight he is in, and whether each came after a run.
  std::vector<std::pair<int, bool>> trail_;
  std::string trail_opponent_;
  bool trail_gatekeeper_ = false;
  bool track_ran_ = false;  // his last answer in the fight was to run
  // The level on which he bought what he carries (the careful player cannot see a weapon's
  // strength and takes the dearer, and a higher level's, for the better).
  int weapon_level_ = 0;
  int armour_level_ = 0;
  std::uint16_t weapon_seen_ = 0;
  std::uint16_t armour_seen_ = 0;
  ClassFigures& figures_;
  Game* g_ = nullptr;
  std::mt19937 rng_;
  mutable Random fight_random_;  // his own generator for rehearsing fights
  mutable std::mt19937 rehearsal_rng_;  // the careful player's, for his own rehearsals
  mutable std::map<std::tuple<int, int, int, int, int, int>, double> odds_;

  std::string typing_;  // keys still to type (his character's name)
  bool created_ = false;
  bool won_ = false;
  int day_ = 0;
  int keys_ = 0;
  int unknown_prompts_ = 0;

  // The current visit.
  std::set<int> levels_today_;
  bool was_alive_ = true;
  bool store_done_ = false;
  bool resting_ = false;
  Square last_square_;
  int store_actions_ = 0;
  int pick_ = 0;
  int heal_below_percent_ = 50;
  bool gate_intent_ = false;
  bool gate_fight_ = false;
  bool fight_pending_ = false;
  bool encounter_open_ = false;
  int fight_level_ = 0;
  std::int32_t fight_cash_ = 0;
  std::uint16_t fight_experience_ = 0;
  Square wander_;
  int wander_steps_ = 0;

  // The whole game.
  std::array<int, kLevels + 1> arrival_day_{};  // 0: not reached yet; else day + 1
  std::array<bool, kLevels + 1> gate_counted_{};
  // The rooms he has stood on, alive, on each level.
  std::array<std::array<std::array<bool, MazeRecord::kHeight + 1>, MazeRecord::kWidth + 1>,
             kLevels + 1>
      walked_{};
};

}  // namespace morvek::data
