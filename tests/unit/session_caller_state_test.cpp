// The caller's state: entering and leaving the castle, sleeping and waking, saving, levels.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/mazes.h"
#include "db/players.h"
#include "play/caller_state.h"
#include "unit/maze_files_test.h"

namespace morvek {
namespace {

using testing::Block;
using testing::Bytes;
using testing::Copy;
using testing::Master;

class CallerStateTest : public testing::MazesTest {};

TEST_F(CallerStateTest, LeavingAndReenteringTheCastle) {
  SetPlayers({Character("Ann", "ANN", 1, 2, 2), Character("Jo Tester", "JO", 3, 12, 6)});
  dir_.WriteFile("db/playmaze.db", Block("Ann") + Block("Jo Tester"));

  g().caller.LoadCallerMazes(g().db(), g().term.login);
  EXPECT_EQ(g().caller.PlayerRecordNo(), RecordNo(2));
  EXPECT_EQ(g().caller.PlayerMazeRecordNo(), RecordNo(13));
  EXPECT_EQ(g().caller.LevelMaze.At(2, 2).Content, 3);
  EXPECT_EQ(g().caller.PlayerMaze.At(12, 6).Wall, 1);  // seen

  // Marks of this visit go; a known trap stays.
  g().caller.PlayerMaze.At(4, 4).Content = kSleeper;
  g().caller.PlayerMaze.At(6, 4).Content = kTent;
  g().caller.PlayerMaze.At(8, 4).Content = 7;
  g().caller.FallAsleep(g().db());
  EXPECT_TRUE(g().caller.CommitLeaving(g().db()));
  EXPECT_EQ(FileMaze("mazes.db", 3).At(12, 6).Content, kSleeper);
  const MazeRecord copy = FileMaze("playmaze.db", 13);
  EXPECT_EQ(copy.At(4, 4).Content, ' ');
  EXPECT_EQ(copy.At(6, 4).Content, ' ');
  EXPECT_EQ(copy.At(8, 4).Content, 7);
  EXPECT_EQ(copy.At(12, 6).Wall, 1);

  // Entering again wakes him: his body leaves the square in memory.
  g().caller.LoadCallerMazes(g().db(), g().term.login);
  EXPECT_EQ(g().caller.LevelMaze.At(12, 6).Content, ' ');
  g().caller.CommitCallEnd(g().db());
  EXPECT_EQ(FileMaze("mazes.db", 3).At(12, 6).Content, ' ');
  EXPECT_EQ(Records("playmaze.db", MazeRecord::kSize), 20u);
  EXPECT_EQ(Records("players.db", PlayerRecord::kSize), 2u);
}

TEST_F(CallerStateTest, SleepingOnlyOnAnEmptySquareAndWakingFromATent) {
  struct Case {
    std::uint8_t before;
    std::uint8_t after_sleep;
  };
  const Case cases[] = {{' ', 'P'}, {'V', 'V'}, {'T', 'T'}, {5, 5}};
  SetPlayers({Character("Jo Tester", "JO", 2, 20, 8)});
  dir_.WriteFile("db/playmaze.db", Block("Jo Tester"));
  for (const Case& c : cases) {
    g().caller.LoadCallerMazes(g().db(), g().term.login);
    g().caller.LevelMaze.At(20, 8).Content = c.before;
    g().caller.FallAsleep(g().db());
    EXPECT_EQ(g().caller.LevelMaze.At(20, 8).Content, c.after_sleep) << int(c.before);
  }
  // A tent is taken down when its owner comes back.
  MazeRecord level = Master(2);
  level.At(20, 8).Content = kTent;
  WriteLevelMaze(g().db(), level, RecordNo(2));
  g().caller.LoadCallerMazes(g().db(), g().term.login);
  EXPECT_EQ(g().caller.LevelMaze.At(20, 8).Content, ' ');
}

TEST_F(CallerStateTest, EntryFromTheDropFileMatchesUserNamesOnly) {
  // Another player's character happens to bear the caller's BBS name.
  SetPlayers({Character("Someone Else", "Jo Tester", 1, 2, 2)});
  dir_.WriteFile("db/playmaze.db", Block("Someone Else"));
  g().caller.LoadCallerMazes(g().db(), g().term.login);
  EXPECT_EQ(g().caller.CurrentPlayer.CharacterName.view(), "BLANK");
  EXPECT_EQ(g().caller.PlayerRecordNo(), std::nullopt);

  // The sysop at the keyboard may log in by a character name.
  g().term.login.LocalLogin = true;
  g().caller.LoadCallerMazes(g().db(), g().term.login);
  EXPECT_EQ(g().caller.PlayerRecordNo(), RecordNo(1));
  // The block named by the record's UserName.
  EXPECT_EQ(g().caller.PlayerMazeRecordNo(), RecordNo(1));
}

TEST_F(CallerStateTest, DamagedPositionsAreBroughtBackIntoTheCastle) {
  struct Case {
    int level, x, y;
    int want_level, want_x, want_y;
  };
  const Case cases[] = {
      {11, 200, 10, 10, 38, 10}, {0, 12, 6, 1, 12, 6}, {4, 0, 0, 4, 38, 10},
      {4, 39, 23, 4, 38, 10},    {4, 3, 6, 4, 38, 10},  // a wall slot, not a room
  };
  dir_.WriteFile("db/playmaze.db", Block("Jo Tester"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level * 1000 + c.x);
    SetPlayers({Character("Jo Tester", "JO", c.level, c.x, c.y)});
    g().caller.LoadCallerMazes(g().db(), g().term.login);
    const PlayerRecord& me = g().caller.CurrentPlayer;
    EXPECT_EQ(me.MazeLevel, c.want_level);
    EXPECT_EQ(me.MazeX, c.want_x);
    EXPECT_EQ(me.MazeY, c.want_y);
    EXPECT_EQ(g().caller.LevelMaze.At(2, 2).Content, c.want_level);
    EXPECT_EQ(g().caller.PlayerMazeRecordNo(), RecordNo(c.want_level));
  }
}

TEST_F(CallerStateTest, ACharacterWithoutABlockGetsAFreshOne) {
  SetPlayers({Character("Ann", "ANN", 1, 2, 2), Character("Jo Tester", "JO", 2, 2, 2)});
  dir_.WriteFile("db/playmaze.db", Block("Ann"));
  g().caller.LoadCallerMazes(g().db(), g().term.login);
  EXPECT_EQ(g().caller.PlayerMazeRecordNo(), RecordNo(12));
  EXPECT_EQ(Records("playmaze.db", MazeRecord::kSize), 20u);
  g().caller.CommitCallEnd(g().db());
  EXPECT_EQ(Records("playmaze.db", MazeRecord::kSize), 20u);
  EXPECT_EQ(FileMaze("playmaze.db", 12).At(2, 2).Wall, 1);
}

TEST_F(CallerStateTest, SavingWithoutRecordNumbers) {
  // A character not written yet is appended once, then overwritten; a copy with no place
  // in a block is not written at all, so the blocks after it stay where they are.
  InitPlayerRecord(g(), g().caller.CurrentPlayer);
  g().caller.CurrentPlayer.CharacterName = Text("JO");
  g().caller.ForgetCharacter();
  g().caller.LevelMaze = Master(1);
  g().caller.CommitCallEnd(g().db());
  g().caller.CommitCallEnd(g().db());
  EXPECT_EQ(g().caller.PlayerRecordNo(), RecordNo(1));
  EXPECT_EQ(Records("players.db", PlayerRecord::kSize), 1u);
  EXPECT_EQ(Records("playmaze.db", MazeRecord::kSize), 0u);
  EXPECT_EQ(Records("mazes.db", MazeRecord::kSize), 10u);
}

TEST_F(CallerStateTest, ChangingLevelSavesTheOldLevelAndStartsAtTheStore) {
  SetPlayers({Character("Jo Tester", "JO", 3, 12, 6)});
  dir_.WriteFile("db/playmaze.db", Block("Ann") + Block("Jo Tester"));
  g().caller.LoadCallerMazes(g().db(), g().term.login);
  g().caller.LevelMaze.At(4, 4).Content = 12;  // a trap he set on level 3
  g().caller.PlayerMaze.At(4, 4).Content = 12;
  g().caller.PlayerMaze.At(6, 6).Content = kSleeper;
  g().caller.ChangeLevel(g().db(), 4);

  EXPECT_EQ(FileMaze("mazes.db", 3).At(4, 4).Content, 12);
  const MazeRecord old_copy = FileMaze("playmaze.db", 13);
  EXPECT_EQ(old_copy.At(4, 4).Content, 12);
  EXPECT_EQ(old_copy.At(6, 6).Content, ' ');
  EXPECT_EQ(FilePlayer(1).MazeLevel, 3);  // saved before the change

  const PlayerRecord& me = g().caller.CurrentPlayer;
  EXPECT_EQ(me.MazeLevel, 4);
  EXPECT_EQ(me.MazeX, 38);
  EXPECT_EQ(me.MazeY, 10);
  EXPECT_EQ(g().caller.LevelMaze.At(2, 2).Content, 4);
  EXPECT_EQ(g().caller.PlayerMazeRecordNo(), RecordNo(14));
  EXPECT_EQ(g().caller.PlayerMaze.At(38, 10).Wall, 1);
}

// Two nodes on one level: each saves and refreshes only its own changes since it last read
// or wrote the level, so neither puts back a square the other has changed since.
TEST_F(CallerStateTest, TwoNodesOnOneLevelKeepEachOthersSquares) {
  SetPlayers({Character("Jo Tester", "JO", 3, 12, 6), Character("Ann", "ANN", 3, 20, 8)});
  dir_.WriteFile("db/playmaze.db", Block("Jo Tester") + Block("Ann"));
  testing::FakePlatform other_platform;
  auto other = testing::MakeGame(other_platform, {.user_name = "Ann"});
  Game& jo = g();
  Game& ann = *other;
  jo.caller.LoadCallerMazes(jo.db(), jo.term.login);
  ann.caller.LoadCallerMazes(ann.db(), ann.term.login);

  jo.caller.LevelMaze.At(4, 4).Content = 7;  // a trap Jo sets and has not saved yet
  ann.caller.LevelMaze.At(6, 6).Content = 9;
  ann.caller.CommitCallEnd(ann.db());
  jo.caller.MergeStoredLevelMaze(jo.db());
  EXPECT_EQ(jo.caller.LevelMaze.At(4, 4).Content, 7) << "his own change stays";
  EXPECT_EQ(jo.caller.LevelMaze.At(6, 6).Content, 9) << "Ann's trap reaches him";
  jo.caller.CommitCallEnd(jo.db());
  EXPECT_EQ(FileMaze("mazes.db", 3).At(4, 4).Content, 7);
  EXPECT_EQ(FileMaze("mazes.db", 3).At(6, 6).Content, 9);

  // Ann springs both traps: Jo's later saves leave them sprung, his own too, as he has not
  // touched them since he last wrote the level.
  ann.caller.MergeStoredLevelMaze(ann.db());
  ann.caller.LevelMaze.At(4, 4).Content = kEmpty;
  ann.caller.LevelMaze.At(6, 6).Content = kEmpty;
  ann.caller.CommitCallEnd(ann.db());
  jo.caller.CommitCallEnd(jo.db());
  jo.caller.FallAsleep(jo.db());
  jo.caller.CommitCallEnd(jo.db());
  const MazeRecord level = FileMaze("mazes.db", 3);
  EXPECT_EQ(level.At(4, 4).Content, kEmpty);
  EXPECT_EQ(level.At(6, 6).Content, kEmpty);
  EXPECT_EQ(level.At(12, 6).Content, kSleeper) << "Jo asleep on his square";
  EXPECT_EQ(jo.caller.LevelMaze.At(4, 4).Content, kEmpty) << "what he saved is the file's level";

  // A change on the square the other has changed since: the last writer's stands.
  jo.caller.LevelMaze.At(8, 8).Content = 3;
  ann.caller.LevelMaze.At(8, 8).Content = kTent;
  ann.caller.CommitCallEnd(ann.db());
  jo.caller.CommitCallEnd(jo.db());
  EXPECT_EQ(FileMaze("mazes.db", 3).At(8, 8).Content, 3);
}

}  // namespace
}  // namespace morvek
