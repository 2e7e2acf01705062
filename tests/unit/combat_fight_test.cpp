// The fight: hit and damage rolls, the exchange of blows, running away and the paging of the
// fight text, with the game's seeded generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "combat/fight.h"
#include "support/caller_screen.h"
#include "support/game_fixture.h"
#include "unit/castle_world_test.h"

namespace morvek::testing {
namespace {

// Plays whole fights and single rolls against a simulated caller. A fight test puts a player into
// the caller's current record, builds an opponent, queues the keys the questions will need and
// then calls the fight, which uses up the keys and sends its text. The checks compare the hit
// points left on both sides with the lines that went out. Keys have to be queued before the call,
// and an empty input afterwards proves that the fight asked as often as scripted.
constexpr std::uint16_t kUnhittable = 65535;  // a defence roll that a weak blow never beats

PlayerRecord Player(std::uint16_t offense, std::uint16_t defense, std::int16_t health) {
  PlayerRecord p;
  p.CharacterName = Text("ARAGORN");
  p.Offense = offense;
  p.Defense = defense;
  p.Health = health;
  p.MaxHealth = health;
  return p;
}

Fighter Opponent(const char* name, std::uint16_t offense, std::uint16_t defense,
                 std::uint16_t health) {
  Fighter f;
  f.Name = Text::Bytes(name);
  f.Offense = offense;
  f.Defense = defense;
  f.Health = health;
  f.AttackPhrases = {Text("bitten"), Text("clawed"), Text("gored")};
  return f;
}

// Searching again from one character past the last match counts overlapping ones too: "aa" is
// found twice in "aaa". The part must not be empty, or every position would count.
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

class FightTest : public RemoteGameTest {
 protected:
  FightTest() { dir_.WriteFile("levels/run.txt", "You flee into the dark.\r\n"); }
  PlayerRecord& P() { return g().caller.CurrentPlayer; }
  std::string Said() { return Plain(caller().TakeSent()); }
};

TEST_F(FightTest, DamageRollStaysInItsRangeAndReachesBothEnds) {
  struct Case {
    std::uint16_t offense;
    int low, high;
  };
  // The top can lie one above the offense: 10 rolls 3 to 11 and 5 rolls 2 to 6. Offense 0 still
  // does 1 damage, which the fights below use for blows of a known size.
  const Case cases[] = {{16, 4, 16}, {12, 3, 12}, {10, 3, 11}, {5, 2, 6}, {4, 1, 4}, {0, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offense);
    int low = 1000, high = 0;
    for (int i = 0; i < 4000; ++i) {
      const int d = DamageRoll(g().random, c.offense);
      low = std::min(low, d);
      high = std::max(high, d);
    }
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
  }
}

TEST_F(FightTest, DefenceZeroNeverSavesAndOffenceZeroStillHitsDefenceOne) {
  struct Case {
    std::uint16_t attack, defense;
    bool always;  // every blow hits; otherwise some hit and some miss
  };
  const Case cases[] = {{0, 0, true}, {7, 0, true},  {65535, 0, true},
                        {0, 1, true}, {0, 3, false}, {2, 9, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.attack << " against " << c.defense);
    int hits = 0;
    for (int i = 0; i < 1000; ++i) hits += BlowHits(g().random, c.attack, c.defense) ? 1 : 0;
    if (c.always) {
      EXPECT_EQ(hits, 1000);
    } else {
      EXPECT_GT(hits, 0);
      EXPECT_LT(hits, 1000);
    }
  }
}

TEST_F(FightTest, AnOpponentWithoutHitPointsGetsNoBlow) {
  P() = Player(0, 0, 10);
  Fighter shade = Opponent("Shade", 100, kUnhittable, 0);
  EXPECT_EQ(Fight(g(), shade), FightEnd::kWon);
  const std::string said = Said();
  // A defence of 65535 makes a hit very unlikely but not impossible, so either line counts as the
  // one blow. The fight is won both ways, as the shade starts at 0.
  EXPECT_EQ(Count(said, "You miss the Shade completely ...") + Count(said, "You hit Shade"), 1);
  EXPECT_EQ(said.find("You are"), std::string::npos);
  EXPECT_EQ(said.find("ttack or"), std::string::npos) << "no question after a won exchange";
  EXPECT_EQ(P().Health, 10);
  EXPECT_EQ(shade.Health, 0);
}

TEST_F(FightTest, BlowsOfOneUntilTheOpponentFallsWithoutStrikingBack) {
  P() = Player(0, 0, 10);
  // Offense 0 against defence 0 hits for 1 each time: the rat goes 3, 2, 1, 0 and the player 10,
  // 9, 8, since the last exchange has no counter-blow.
  Fighter rat = Opponent("Rat", 0, 0, 3);
  caller().Type("A\r\r");  // the page pause, then Enter attacks too
  EXPECT_EQ(Fight(g(), rat), FightEnd::kWon);
  const std::string said = Said();
  EXPECT_EQ(Count(said, "You hit Rat for 1 damage ..."), 3);
  EXPECT_EQ(Count(said, " by Rat for 1 hitpoints"), 2) << "the killed rat does not strike";
  EXPECT_NE(said.find("Rat has 2 HP <A>ttack or <R>un [A] : ATTACK!"), std::string::npos);
  EXPECT_NE(said.find("Rat has 1 HP <A>ttack or <R>un [A] : ATTACK!"), std::string::npos);
  EXPECT_EQ(rat.Health, 0);
  EXPECT_EQ(P().Health, 8);
  EXPECT_EQ(caller().input().Pending(), 0u);
}

TEST_F(FightTest, DamagePastTheLastHitPointLeavesExactlyZero) {
  struct Case {
    const char* what;
    PlayerRecord player;
    Fighter opponent;
    FightEnd end;
  };
  // An opponent's hit points are unsigned, so a plain subtraction would wrap to a large number
  // instead of stopping at 0. The troll survives the player's first blow, which does 1 at most
  // against its 9.
  const Case cases[] = {
      {"the player falls", Player(0, 0, 3), Opponent("Troll", 100, kUnhittable, 9),
       FightEnd::kLost},
      {"the opponent falls", Player(100, 0, 3), Opponent("Rat", 0, 0, 5), FightEnd::kWon},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    P() = c.player;
    Fighter opponent = c.opponent;
    EXPECT_EQ(Fight(g(), opponent), c.end);
    EXPECT_EQ(c.end == FightEnd::kWon ? opponent.Health : P().Health, 0);
    EXPECT_EQ(P().Alive, 1) << "only a failed run kills inside the fight";
    EXPECT_EQ(Said().find("ttack or"), std::string::npos);
  }
}

TEST_F(FightTest, FailedRunsAskAgainWithoutACounterBlow) {
  P() = Player(0, 0, 100);
  P().CharacterLevel = 98;  // chance (2 x 98 + 60) mod 256 = 0: a run succeeds 1 time in 100
  Fighter rat = Opponent("Rat", 0, 0, 2);
  caller().Type("RR\rA");  // the second run's line pages
  EXPECT_EQ(Fight(g(), rat), FightEnd::kWon);
  const std::string said = Said();
  EXPECT_EQ(Count(said, "You try to run, but are hit for "), 2);
  EXPECT_EQ(Count(said, "Rat has 1 HP"), 3);
  EXPECT_EQ(Count(said, " by Rat for 1 hitpoints"), 1);
  // The one counter-blow leaves 99 and each of the two failed runs costs at least 1, so 97 is the
  // most that can remain.
  EXPECT_LT(P().Health, 99 - 1);
  EXPECT_EQ(P().Alive, 1);
}

TEST_F(FightTest, RunningAwayAtLevelOneSucceedsSixtyThreeTimesInAHundred) {
  int ran = 0;
  for (int i = 0; i < 4000; ++i) {
    P() = Player(0, 0, 30000);
    ran += TryToRun(g()) ? 1 : 0;
    caller().TakeSent();
  }
  // 63 in 100 is 2520 of 4000; the bounds of 2400 and 2640 leave room for chance.
  EXPECT_GT(ran, 4000 * 60 / 100);
  EXPECT_LT(ran, 4000 * 66 / 100);
}

TEST_F(FightTest, ARunShowsAnEscapeLineOrCostsUpToFiveHitPointsALevel) {
  P() = Player(0, 0, 30000);
  P().CharacterLevel = 20;  // chance 100: always away
  EXPECT_TRUE(TryToRun(g()));
  EXPECT_NE(Said().find("You flee into the dark."), std::string::npos);
  EXPECT_EQ(P().Health, 30000);

  std::filesystem::remove(dir_.path() / "levels/run.txt");
  EXPECT_TRUE(TryToRun(g())) << "a missing run.txt still lets him go";
  EXPECT_NE(Said().find("SEVERE ERROR!  Report to SYSOP! levels\\run.txtnot found!"),
            std::string::npos);

  // Five hit points a level give 15 at level 3. Even 2000 failed runs use up his 30000 hit points
  // only if each costs the full 15, so he lives through the loop.
  P().CharacterLevel = 98;
  P().MazeLevel = 3;
  int low = 100, high = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::int16_t before = P().Health;
    // An escape costs nothing and would pull the lowest damage down to 0.
    if (TryToRun(g())) continue;
    low = std::min(low, before - P().Health);
    high = std::max(high, before - P().Health);
  }
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 15);
  EXPECT_EQ(P().Alive, 1);

  P().Health = 1;
  // About one run in 100 gets away even at chance 0, so he tries until one fails; with 1 hit point
  // left, any damage kills.
  while (TryToRun(g())) {
  }
  EXPECT_EQ(P().Health, 0);
  EXPECT_EQ(P().Alive, 0);
  EXPECT_NE(Said().find("You try to run, but are hit for "), std::string::npos);
}

// Four rows an exchange (the blows, a blank row, the question); a failed run takes three.
// After a page pause the text goes on at row 16 with no blank row, and the question asked
// there starts at column 1 even when the hit-point refresh in the panel came last.
TEST_F(FightTest, PagingContinuesOnRowSixteenWithoutABlankRow) {
  struct Case {
    const char* what;
    const char* keys;
    int pauses;
    const char* row16;
    const char* row17;
  };
  // Both need three exchanges for the rat's 3 hit points. The first pauses once, after the second
  // exchange; the second adds three failed runs: R, R, Enter, R, then A, Enter and A.
  const Case cases[] = {
      {"the blank row falls on row 23", "A\rA", 1, "Rat has 1 HP <A>ttack or <R>un [A] : ATTACK!",
       "You hit Rat for 1 damage ..."},
      {"the opponent's blow falls on row 23", "RR\rRA\rA", 2,
       "Rat has 1 HP <A>ttack or <R>un [A] : ATTACK!", "You hit Rat for 1 damage ..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    P() = Player(0, 0, 100);
    P().CharacterLevel = 98;
    Fighter rat = Opponent("Rat", 0, 0, 3);
    caller().Type(c.keys);
    CallerScreen seen;
    EXPECT_EQ(Fight(g(), rat), FightEnd::kWon);
    const std::string sent = caller().TakeSent();
    seen.Feed(sent);
    EXPECT_EQ(Count(Plain(sent), "[ENTER]"), c.pauses);
    EXPECT_EQ(seen.Row(16), c.row16);
    EXPECT_EQ(seen.Row(17), c.row17);
    for (int row = 18; row <= 23; ++row) EXPECT_EQ(seen.Row(row), "") << row;
    EXPECT_EQ(seen.Row(12).find("ttack"), std::string::npos) << "nothing strays into the panel";
    EXPECT_EQ(caller().input().Pending(), 0u);
  }
}

TEST(FightSums, ExperienceStopsAt65000AndCoinsAreSigned) {
  EXPECT_EQ(AddExperience(64900, 300), 65000);
  EXPECT_EQ(AddExperience(64900, 1000), 65000);
  // 65000 + 65535 is 130535, which in 16 bits would be 64999 and slip under the cap, so the sum
  // has to be wider.
  EXPECT_EQ(AddExperience(65000, 65535), 65000);
  EXPECT_EQ(AddExperience(100, 50), 150);
  EXPECT_EQ(AddCoins(500, -700), -200);
  EXPECT_EQ(ShareOf(1000, 10), 100);
  // A share is a percentage with the fraction dropped: 10 percent of 5 is 0.5, so 0.
  EXPECT_EQ(ShareOf(5, 10), 0);
  EXPECT_EQ(ShareOf(-1000, 8), -80);
  EXPECT_EQ(ShareOf(2000000000, 10), 200000000) << "no 32-bit overflow in the product";
}

}  // namespace
}  // namespace morvek::testing
