// The fight's rules without a terminal: the rounds of a fight with scripted answers, and
// running away, on a seeded generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "combat/fight_rules.h"
#include "combat/fighter.h"
#include "db/player_record.h"
#include "platform/random.h"

namespace morvek {
namespace {

constexpr std::uint16_t kUnhittable = 65535;  // a defence roll that a weak blow never beats

Fighter Side(std::uint16_t offense, std::uint16_t defense, std::uint16_t health,
             std::uint8_t character_level = 1, std::uint8_t maze_level = 1) {
  Fighter f;
  f.Name = Text("Side");
  f.Offense = offense;
  f.Defense = defense;
  f.Health = health;
  f.CharacterLevel = character_level;
  f.MazeLevel = maze_level;
  return f;
}

// The player's answers, given in order, and what the rounds told, one letter each:
// X an exchange with a counter-blow, x one without; a / r the answers attack and run;
// E a run that got away, F one that failed, K one that killed.
class ScriptedTurns : public FightTurns {
 public:
  explicit ScriptedTurns(std::string answers) : answers_(std::move(answers)) {}

  void Exchanged(const Exchange& exchange) override {
    told += exchange.opponent ? 'X' : 'x';
    if (exchange.opponent && exchange.opponent->hit) {
      EXPECT_GE(exchange.opponent->phrase, 0);
      EXPECT_LE(exchange.opponent->phrase, 2);
    }
  }
  FightAnswer Answer() override {
    if (next_ == answers_.size()) {
      ADD_FAILURE() << "asked once more than scripted, after " << told;
      return FightAnswer::kAttack;
    }
    const bool run = answers_[next_++] == 'R';
    told += run ? 'r' : 'a';
    return run ? FightAnswer::kRun : FightAnswer::kAttack;
  }
  void Ran(const RunAttempt& run) override { told += run.escaped ? 'E' : run.killed ? 'K' : 'F'; }

  std::string told;

 private:
  std::string answers_;
  std::size_t next_ = 0;
};

// Offense 0 against defense 0 always hits for 1; a character level of 20 always gets away
// and one of 98 (chance 0) almost never does.
TEST(FightRules, TheRoundsRunToTheirEnd) {
  struct Case {
    const char* what;
    Fighter player, opponent;
    const char* answers;
    const char* told;
    FightEnd end;
    int player_health;  // -1: not known in advance
    std::uint16_t opponent_health;
    std::uint8_t player_alive;
  };
  const Case cases[] = {
      {"an opponent without hit points gets no blow", Side(0, 0, 10), Side(100, kUnhittable, 0), "",
       "x", FightEnd::kWon, 10, 0, 1},
      {"blows of one until the opponent falls", Side(0, 0, 10), Side(0, 0, 3), "AA", "XaXax",
       FightEnd::kWon, 8, 0, 1},
      {"the player falls to exactly 0 and is still Alive", Side(0, 0, 3), Side(100, kUnhittable, 9),
       "", "X", FightEnd::kLost, 0, 9, 1},
      {"the opponent falls to exactly 0", Side(100, 0, 3), Side(0, 0, 5), "", "x", FightEnd::kWon,
       3, 0, 1},
      {"a run gets away", Side(0, 0, 10, 20), Side(0, 0, 3), "R", "XrE", FightEnd::kRan, 9, 2, 1},
      {"failed runs ask again without a counter-blow", Side(0, 0, 100, 98), Side(0, 0, 2), "RRA",
       "XrFrFax", FightEnd::kWon, -1, 0, 1},
      {"a run that kills ends the fight", Side(0, kUnhittable, 1, 98, 10), Side(0, kUnhittable, 50),
       "RA", "XrK", FightEnd::kLost, 0, 50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Random random(1);
    Fighter player = c.player;
    Fighter opponent = c.opponent;
    ScriptedTurns turns(c.answers);
    EXPECT_EQ(FightRounds(random, player, opponent, turns), c.end);
    EXPECT_EQ(turns.told, c.told);
    if (c.player_health >= 0) {
      EXPECT_EQ(player.Health, c.player_health);
    }
    EXPECT_EQ(opponent.Health, c.opponent_health);
    EXPECT_EQ(player.Alive, c.player_alive);
  }
}

// Runs at a level-3 maze from many draws: how often he gets away, and what a failed run costs.
TEST(FightRules, RunningAway) {
  struct Case {
    const char* what;
    std::uint8_t character_level;
    std::uint16_t health;
    bool always_away, never_away;
    int least_damage, most_damage;  // of the failed runs
    bool kills;
  };
  const Case cases[] = {
      {"chance 100 always gets away", 20, 30000, true, false, 0, 0, false},
      {"chance 0 almost never does, for 1 to 15", 98, 30000, false, false, 1, 15, false},
      {"damage that reaches his hit points kills", 98, 1, false, false, 1, 15, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Random random(3);
    int away = 0, least = 1000, most = 0;
    for (int i = 0; i < 2000; ++i) {
      Fighter runner = Side(0, 0, c.health, c.character_level, 3);
      const RunAttempt run = AttemptRun(random, runner);
      if (run.escaped) {
        ++away;
        EXPECT_EQ(runner.Health, c.health);
        EXPECT_EQ(run.damage, 0);
        continue;
      }
      least = std::min<int>(least, run.damage);
      most = std::max<int>(most, run.damage);
      EXPECT_EQ(runner.Health, run.damage >= c.health ? 0 : c.health - run.damage);
      EXPECT_EQ(run.killed, runner.Health == 0);
      EXPECT_EQ(runner.Alive, run.killed ? 0 : 1);
      EXPECT_TRUE(run.killed || !c.kills);
    }
    if (c.always_away) {
      EXPECT_EQ(away, 2000);
      continue;
    }
    EXPECT_LT(away, 2000 * 3 / 100);
    EXPECT_EQ(least, c.least_damage);
    EXPECT_EQ(most, c.most_damage);
  }
}

// A player's record and his fighter: hit points are read without sign, and what the fight
// changed goes back.
TEST(FightRules, APlayerFightsWithHisRecordsNumbersAndKeepsWhatTheFightDid) {
  PlayerRecord rec;
  rec.CharacterName = Text("ARAGORN");
  rec.Offense = 7;
  rec.Defense = 8;
  rec.Health = -2;  // 65534 hit points to the fight
  rec.CharacterLevel = 4;
  rec.MazeLevel = 6;
  rec.AttackPhrase2 = Text("kicked");
  Fighter f = AsFighter(rec);
  EXPECT_EQ(f.Name, Text("ARAGORN"));
  EXPECT_EQ(f.Health, 65534);
  EXPECT_EQ(f.AttackPhrases[1], Text("kicked"));
  EXPECT_EQ(f.CharacterLevel, 4);
  EXPECT_EQ(f.MazeLevel, 6);
  f.Health = 12;
  f.Alive = 0;
  TakeFightChanges(f, rec);
  EXPECT_EQ(rec.Health, 12);
  EXPECT_EQ(rec.Alive, 0);
  EXPECT_EQ(rec.Offense, 7);
}

}  // namespace
}  // namespace morvek
