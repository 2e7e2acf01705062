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

#include "balance.h"
#include "content_set.h"
#include "platform/platform.h"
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
// his own numbers, the prices, the map's walls and the rooms he has walked. He finds the key
// and the gatekeeper by exploring, and judges an opponent by what he has seen of that name
// in this game (how often it hit him and for how much, how often he hit it), starting from a
// guess drawn from the other opponents he has met, and rehearses the fight with that.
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
  // What the careful player has seen of the opponents of one name.
  struct Foe {
    int level = 0;
    bool gatekeeper = false;
    std::map<int, std::pair<int, int>> my_blows;        // his offense -> (hits, misses)
    std::map<int, std::pair<int, int>> their_blows_at;  // his defense -> (hits, misses)
    int their_blows = 0;
    int their_hits = 0;
    long damage_taken = 0;
    long damage_squares = 0;
    int worst_hit = 0;
  };
  struct Numbers {
    int offense = 0;
    int defense = 0;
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
  const MonsterRecord* FindMonster(const std::string& name) const;
  // The careful player's judgement of an opponent's numbers.
  Numbers Judge(const std::string& name, bool gatekeeper) const;
  Numbers Guess(bool gatekeeper) const;
  bool GateKnown() const;
  void StartWatching(const std::string& name, int opponent_health, bool gatekeeper);
  void Watch(int opponent_health, int my_health);
  void SeeTheirBlow(Foe& foe, int damage);
  void WatchEnd(bool won, bool died);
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
  Numbers first_numbers_;  // his own offense and defense when he started
  bool probed_today_ = false;
  int seen_version_ = 0;  // counts what he has seen, for the guesses kept below
  std::array<int, kLevels + 1> level_seen_{};  // the same by the opponent's level
  mutable std::array<int, kLevels + 1> guess_version_{};
  mutable std::array<Numbers, kLevels + 1> guess_{};
  Numbers LevelGuess(int level) const;
  // The last judgement, for the many times he asks again before he has seen more.
  mutable std::tuple<std::string, bool, int, int, int, int> judged_key_;
  mutable Numbers judged_;
  ClassFigures& figures_;
  Game* g_ = nullptr;
  std::mt19937 rng_;
  std::unique_ptr<Platform> scratch_platform_;
  std::unique_ptr<Game> scratch_;  // his own generator for rehearsing fights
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
};

}  // namespace morvek::data
