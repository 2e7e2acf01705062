// Entering the castle: the purge of characters not seen for too long, and the new-day rules
// with the death screens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "castle/daily_reset.h"
#include "db/maze_record.h"
#include "db/mazes.h"
#include "db/player_record.h"
#include "support/game_fixture.h"
#include "support/records.h"

namespace morvek {
namespace {

using testing::MazeBlock;
using testing::Player;

class EntryTest : public testing::GameTest {};

// Checks both sides of the limit. Fourteen days back from 7 March is 22 February (seven days to 29
// February, seven more to the 22nd), so EDGE is exactly at the limit and stays, while OLD is one
// day past it and goes.
TEST_F(EntryTest, PurgeFreesCharactersOlderThanDaysBeforePurge) {
  // Today is 07/03/96 and DaysBeforePurge is 14; 1996 has a 29 February.
  SetPlayers(
      {Player("Old", "OLD", "21/02/96"), Player("Edge", "EDGE", "22/02/96"), Player("New", "NEW")});
  // The blocks stand in the same order as the players, since a player's record number decides
  // which ten maze copies are his: 1 to 10 for OLD, 11 to 20 for EDGE and 21 to 30 for NEW.
  dir_.WriteFile("db/playmaze.db", MazeBlock("Old") + MazeBlock("Edge") + MazeBlock("New"));
  PurgeOldCharacters(g());

  const auto records = FilePlayers();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].SlotFree, 1);
  EXPECT_EQ(records[0].UserName.view(), "BLANK");
  EXPECT_EQ(records[0].CharacterName.view(), "BLANK");
  EXPECT_EQ(records[0].LastDatePlayed.view(), "07/03/96");
  EXPECT_EQ(records[1].CharacterName.view(), "EDGE");
  EXPECT_EQ(records[2].CharacterName.view(), "NEW");

  for (std::size_t n = 1; n <= 10; ++n) {
    const MazeRecord m = FileMaze(n);
    EXPECT_EQ(m.Name.view(), "BLANK");
    EXPECT_EQ(m.At(2, 2).Content, ' ');
  }
  // Copies 11 and 30 are the first of EDGE's block and the last of NEW's, so a purge that cleared
  // one copy too many would show at 11.
  EXPECT_EQ(FileMaze(11).Name.view(), "Edge");
  EXPECT_EQ(FileMaze(11).At(2, 2).Content, 9);
  EXPECT_EQ(FileMaze(30).Name.view(), "New");

  const std::string log = dir_.ReadFile("morvek.log").value_or("");
  EXPECT_NE(log.find("\r\nOLD was purged at "), std::string::npos) << log;
  EXPECT_NE(log.find(" on 07/03/96, last played 21/02/96\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("EDGE"), std::string::npos);
}

struct PotionCase {
  std::uint8_t before;
  std::uint8_t after;
};

class DailyResetTest : public EntryTest {
 protected:
  DailyResetTest() {
    // The line end after the prompt on row 23 scrolls the screen by one row.
    dir_.WriteFile("ansi/tdead.ans", "\r\nDead today.\r\n");
    dir_.WriteFile("ansi/ydead.ans", "\r\nDead yesterday.\r\n");
  }
  bool ScreenShows(const std::string& text) {
    for (int row = 1; row <= 25; ++row) {
      if (testing::LocalRow(screen(), row).find(text) != std::string::npos) return true;
    }
    return false;
  }
  // A character whose health, moves and potions all differ from what a new day gives, so that a
  // refill and an untouched record can be told apart. MovesBonus is 25, which makes the refilled
  // moves 325, that is 300 and the bonus.
  PlayerRecord Wounded(const char* date, bool alive) {
    PlayerRecord r = Player("Jo Tester", "JO", date);
    r.Alive = alive ? 1 : 0;
    r.Health = alive ? 3 : 0;
    r.MaxHealth = 40;
    r.MovesLeft = 6;
    r.MovesBonus = 25;
    r.Potions = 1;
    return r;
  }
};

TEST_F(DailyResetTest, NewDayRefillsAndCapsPotionsAtFive) {
  // A new day adds three potions up to a total of five: 0 gives 3 and 1 gives 4, while 2 would
  // already give 5. A stock above the cap is cut to it, so 9 gives 5.
  const PotionCase cases[] = {{4, 5}, {0, 3}, {9, 5}, {2, 5}, {1, 4}};
  for (const PotionCase& c : cases) {
    PlayerRecord& r = g().caller.CurrentPlayer;
    r = Wounded("06/03/96", true);
    r.Potions = c.before;
    DailyReset(g());
    EXPECT_EQ(r.Potions, c.after) << int(c.before);
    EXPECT_EQ(r.LastDatePlayed.view(), "07/03/96");
    EXPECT_EQ(r.MovesLeft, 325);
    EXPECT_EQ(r.Health, 40);
  }
  EXPECT_FALSE(ScreenShows("Dead"));
}

TEST_F(DailyResetTest, AliveOnTheSameDayNothingChanges) {
  PlayerRecord& r = g().caller.CurrentPlayer;
  r = Wounded("07/03/96", true);
  // This Enter is bait: it must still be pending afterwards, which shows that nothing waited for a
  // key.
  keyboard().Type("\r");
  DailyReset(g());
  EXPECT_EQ(r.MovesLeft, 6);
  EXPECT_EQ(r.Health, 3);
  EXPECT_EQ(r.Potions, 1);
  EXPECT_EQ(keyboard().input().Pending(), 1u);  // no screen, no wait
}

TEST_F(DailyResetTest, DeadOnTheDayOfDeathStaysDead) {
  PlayerRecord& r = g().caller.CurrentPlayer;
  r = Wounded("07/03/96", false);
  // Both keys must be gone at the end, so the x does not end the wait and leave the Enter behind.
  keyboard().Type("x\r");
  DailyReset(g());
  EXPECT_TRUE(ScreenShows("Dead today."));
  EXPECT_EQ(r.Alive, 0);
  EXPECT_EQ(r.MovesLeft, 6);
  EXPECT_EQ(r.Potions, 1);
  EXPECT_EQ(keyboard().input().Pending(), 0u);
  EXPECT_FALSE(ScreenShows("ENTER"));  // the prompt is overwritten
}

TEST_F(DailyResetTest, DeadOnALaterDayIsRevived) {
  PlayerRecord& r = g().caller.CurrentPlayer;
  // The death lies on an earlier day, so the revival comes with the usual refill: one potion and
  // three more make 4.
  r = Wounded("01/03/96", false);
  keyboard().Type("\r");
  DailyReset(g());
  EXPECT_TRUE(ScreenShows("Dead yesterday."));
  EXPECT_FALSE(ScreenShows("Dead today."));
  EXPECT_EQ(r.Alive, 1);
  EXPECT_EQ(r.Health, 40);
  EXPECT_EQ(r.MovesLeft, 325);
  EXPECT_EQ(r.Potions, 4);
  EXPECT_EQ(keyboard().input().Pending(), 0u);
}

}  // namespace
}  // namespace morvek
