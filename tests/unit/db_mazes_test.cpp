// mazes.db and playmaze.db: blocks, free blocks, entering and leaving the castle, levels.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "db/maze_record.h"
#include "db/mazes.h"
#include "db/player_record.h"
#include "db/players.h"
#include "platform/files.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

// A copy whose cell (2, 2) holds its level number, so a test sees which record it got.
MazeRecord Copy(const char* owner, int level) {
  MazeRecord m;
  ClearPlayerMaze(m);
  m.Name = Text::Bytes(owner);
  m.At(2, 2).Content = static_cast<std::uint8_t>(level);
  return m;
}

MazeRecord Master(int level) {
  MazeRecord m;
  m.Name = Text::Bytes("Level " + std::to_string(level));
  for (auto& column : m.cells) column.fill(MazeCell{0, ' '});
  m.At(kStoreX, kStoreY).Content = kStore;
  m.At(2, 2).Content = static_cast<std::uint8_t>(level);
  return m;
}

std::string Bytes(const MazeRecord& m) {
  const auto b = EncodeMaze(m);
  return std::string(b.begin(), b.end());
}

std::string Block(const char* owner, int levels = kMazeBlockSize) {
  std::string bytes;
  for (int level = 1; level <= levels; ++level) bytes += Bytes(Copy(owner, level));
  return bytes;
}

class MazesTest : public testing::GameTest {
 protected:
  MazesTest() {
    std::string masters;
    for (int level = 1; level <= kLevelCount; ++level) masters += Bytes(Master(level));
    dir_.WriteFile("db/mazes.db", masters);
    dir_.WriteFile("db/playmaze.db", "");
    dir_.WriteFile("db/players.db", "");
  }
  void SetPlayers(const std::vector<PlayerRecord>& records) {
    std::string bytes;
    for (const PlayerRecord& r : records) {
      const auto b = EncodePlayer(r);
      bytes.append(b.begin(), b.end());
    }
    dir_.WriteFile("db/players.db", bytes);
  }
  PlayerRecord Character(const char* user, const char* name, int level, int x, int y) {
    PlayerRecord r;
    r.UserName = Text::Bytes(user);
    r.CharacterName = Text::Bytes(name);
    r.MazeLevel = static_cast<std::uint8_t>(level);
    r.MazeX = static_cast<std::uint8_t>(x);
    r.MazeY = static_cast<std::uint8_t>(y);
    return r;
  }
  std::size_t Records(const char* file, std::size_t size) {
    return dir_.ReadFile(std::string("db/") + file)->size() / size;
  }
  MazeRecord FileMaze(const char* file, std::size_t n) {
    const std::string bytes = *dir_.ReadFile(std::string("db/") + file);
    std::array<std::uint8_t, MazeRecord::kSize> b;
    std::copy_n(bytes.begin() + (n - 1) * MazeRecord::kSize, b.size(), b.begin());
    return DecodeMaze(b);
  }
  PlayerRecord FilePlayer(std::size_t n) {
    const std::string bytes = *dir_.ReadFile("db/players.db");
    std::array<std::uint8_t, PlayerRecord::kSize> b;
    std::copy_n(bytes.begin() + (n - 1) * PlayerRecord::kSize, b.size(), b.begin());
    return DecodePlayer(b);
  }
};

TEST_F(MazesTest, FindPlayerMazeSkipsWholeBlocks) {
  dir_.WriteFile("db/playmaze.db", Block("A") + Block("B"));
  MazeRecord rec = Copy("untouched", 0);
  EXPECT_EQ(FindPlayerMaze(g(), 3, "B", rec), RecordNo(13));
  EXPECT_EQ(rec.Name.view(), "B");
  EXPECT_EQ(rec.At(2, 2).Content, 3);
  EXPECT_EQ(FindPlayerMaze(g(), 10, "A", rec), RecordNo(10));
  EXPECT_EQ(rec.At(2, 2).Content, 10);

  rec = Copy("untouched", 0);
  EXPECT_EQ(FindPlayerMaze(g(), 1, "C", rec), std::nullopt);
  EXPECT_EQ(rec.Name.view(), "untouched");
}

TEST_F(MazesTest, ABlockCutShortIsAFileError) {
  dir_.WriteFile("db/playmaze.db", Block("A") + Block("B", 4));
  MazeRecord rec;
  EXPECT_EQ(FindPlayerMaze(g(), 4, "B", rec), RecordNo(14));
  EXPECT_THROW(FindPlayerMaze(g(), 5, "B", rec), FileError);
}

TEST_F(MazesTest, AFreeBlockInTheMiddleIsReused) {
  dir_.WriteFile("db/playmaze.db", Block("A") + Block("BLANK") + Block("B"));
  EXPECT_EQ(FindFreeMazeBlock(g()), RecordNo(11));
  EXPECT_EQ(WriteNewMazeBlock(g(), "Dee"), RecordNo(11));
  EXPECT_EQ(Records("playmaze.db", MazeRecord::kSize), 30u);
  for (std::size_t n = 11; n <= 20; ++n) {
    const MazeRecord m = FileMaze("playmaze.db", n);
    EXPECT_EQ(m.Name.view(), "Dee");
    EXPECT_EQ(m.At(2, 2).Content, ' ');
    EXPECT_EQ(m.At(2, 2).Wall, 0);  // unseen
  }
  EXPECT_EQ(FileMaze("playmaze.db", 21).Name.view(), "B");
  // No free block left: the next one is appended.
  EXPECT_EQ(FindFreeMazeBlock(g()), std::nullopt);
  EXPECT_EQ(WriteNewMazeBlock(g(), "Eve"), RecordNo(31));
  EXPECT_EQ(Records("playmaze.db", MazeRecord::kSize), 40u);
  EXPECT_EQ(FileMaze("playmaze.db", 40).Name.view(), "Eve");
}

TEST_F(MazesTest, LeavingAndReenteringTheCastle) {
  SetPlayers({Character("Ann", "ANN", 1, 2, 2), Character("Jo Tester", "JO", 3, 12, 6)});
  dir_.WriteFile("db/playmaze.db", Block("Ann") + Block("Jo Tester"));

  LoadCallerMazes(g());
  EXPECT_EQ(g().PlayerRecordNo, RecordNo(2));
  EXPECT_EQ(g().PlayerMazeRecordNo, RecordNo(13));
  EXPECT_EQ(g().LevelMaze.At(2, 2).Content, 3);
  EXPECT_EQ(g().PlayerMaze.At(12, 6).Wall, 1);  // seen

  // Marks of this visit go; a known trap stays.
  g().PlayerMaze.At(4, 4).Content = kSleeper;
  g().PlayerMaze.At(6, 4).Content = kTent;
  g().PlayerMaze.At(8, 4).Content = 7;
  FallAsleep(g());
  SaveCallerState(g());
  EXPECT_EQ(FileMaze("mazes.db", 3).At(12, 6).Content, kSleeper);
  const MazeRecord copy = FileMaze("playmaze.db", 13);
  EXPECT_EQ(copy.At(4, 4).Content, ' ');
  EXPECT_EQ(copy.At(6, 4).Content, ' ');
  EXPECT_EQ(copy.At(8, 4).Content, 7);
  EXPECT_EQ(copy.At(12, 6).Wall, 1);

  // Entering again wakes him: his body leaves the square in memory.
  LoadCallerMazes(g());
  EXPECT_EQ(g().LevelMaze.At(12, 6).Content, ' ');
  SaveCallerState(g());
  EXPECT_EQ(FileMaze("mazes.db", 3).At(12, 6).Content, ' ');
  EXPECT_EQ(Records("playmaze.db", MazeRecord::kSize), 20u);
  EXPECT_EQ(Records("players.db", PlayerRecord::kSize), 2u);
}

TEST_F(MazesTest, SleepingOnlyOnAnEmptySquareAndWakingFromATent) {
  struct Case {
    std::uint8_t before;
    std::uint8_t after_sleep;
  };
  const Case cases[] = {{' ', 'P'}, {'V', 'V'}, {'T', 'T'}, {5, 5}};
  SetPlayers({Character("Jo Tester", "JO", 2, 20, 8)});
  dir_.WriteFile("db/playmaze.db", Block("Jo Tester"));
  for (const Case& c : cases) {
    LoadCallerMazes(g());
    g().LevelMaze.At(20, 8).Content = c.before;
    FallAsleep(g());
    EXPECT_EQ(g().LevelMaze.At(20, 8).Content, c.after_sleep) << int(c.before);
  }
  // A tent is taken down when its owner comes back.
  MazeRecord level = Master(2);
  level.At(20, 8).Content = kTent;
  WriteLevelMaze(g(), level, RecordNo(2));
  LoadCallerMazes(g());
  EXPECT_EQ(g().LevelMaze.At(20, 8).Content, ' ');
}

TEST_F(MazesTest, EntryFromTheDropFileMatchesUserNamesOnly) {
  // Another player's character happens to bear the caller's BBS name.
  SetPlayers({Character("Someone Else", "Jo Tester", 1, 2, 2)});
  dir_.WriteFile("db/playmaze.db", Block("Someone Else"));
  LoadCallerMazes(g());
  EXPECT_EQ(g().CurrentPlayer.CharacterName.view(), "BLANK");
  EXPECT_EQ(g().PlayerRecordNo, std::nullopt);

  // The sysop at the keyboard may log in by a character name.
  g().term.login.local_login = true;
  LoadCallerMazes(g());
  EXPECT_EQ(g().PlayerRecordNo, RecordNo(1));
  EXPECT_EQ(g().PlayerMazeRecordNo, RecordNo(1));  // the block named by the record's UserName
}

TEST_F(MazesTest, DamagedPositionsAreBroughtBackIntoTheCastle) {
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
    LoadCallerMazes(g());
    const PlayerRecord& me = g().CurrentPlayer;
    EXPECT_EQ(me.MazeLevel, c.want_level);
    EXPECT_EQ(me.MazeX, c.want_x);
    EXPECT_EQ(me.MazeY, c.want_y);
    EXPECT_EQ(g().LevelMaze.At(2, 2).Content, c.want_level);
    EXPECT_EQ(g().PlayerMazeRecordNo, RecordNo(c.want_level));
  }
}

TEST_F(MazesTest, ACharacterWithoutABlockGetsAFreshOne) {
  SetPlayers({Character("Ann", "ANN", 1, 2, 2), Character("Jo Tester", "JO", 2, 2, 2)});
  dir_.WriteFile("db/playmaze.db", Block("Ann"));
  LoadCallerMazes(g());
  EXPECT_EQ(g().PlayerMazeRecordNo, RecordNo(12));
  EXPECT_EQ(Records("playmaze.db", MazeRecord::kSize), 20u);
  SaveCallerState(g());
  EXPECT_EQ(Records("playmaze.db", MazeRecord::kSize), 20u);
  EXPECT_EQ(FileMaze("playmaze.db", 12).At(2, 2).Wall, 1);
}

TEST_F(MazesTest, SavingWithoutRecordNumbers) {
  // A character not written yet is appended once, then overwritten; a copy with no place
  // in a block is not written at all, so the blocks after it stay where they are.
  InitPlayerRecord(g(), g().CurrentPlayer);
  g().CurrentPlayer.CharacterName = Text("JO");
  g().PlayerRecordNo.reset();
  g().PlayerMazeRecordNo.reset();
  g().LevelMaze = Master(1);
  SaveCallerState(g());
  SaveCallerState(g());
  EXPECT_EQ(g().PlayerRecordNo, RecordNo(1));
  EXPECT_EQ(Records("players.db", PlayerRecord::kSize), 1u);
  EXPECT_EQ(Records("playmaze.db", MazeRecord::kSize), 0u);
  EXPECT_EQ(Records("mazes.db", MazeRecord::kSize), 10u);
}

TEST_F(MazesTest, ChangingLevelSavesTheOldLevelAndStartsAtTheStore) {
  SetPlayers({Character("Jo Tester", "JO", 3, 12, 6)});
  dir_.WriteFile("db/playmaze.db", Block("Ann") + Block("Jo Tester"));
  LoadCallerMazes(g());
  g().LevelMaze.At(4, 4).Content = 12;  // a trap he set on level 3
  g().PlayerMaze.At(4, 4).Content = 12;
  g().PlayerMaze.At(6, 6).Content = kSleeper;
  ChangeLevel(g(), 4);

  EXPECT_EQ(FileMaze("mazes.db", 3).At(4, 4).Content, 12);
  const MazeRecord old_copy = FileMaze("playmaze.db", 13);
  EXPECT_EQ(old_copy.At(4, 4).Content, 12);
  EXPECT_EQ(old_copy.At(6, 6).Content, ' ');
  EXPECT_EQ(FilePlayer(1).MazeLevel, 3);  // saved before the change

  const PlayerRecord& me = g().CurrentPlayer;
  EXPECT_EQ(me.MazeLevel, 4);
  EXPECT_EQ(me.MazeX, 38);
  EXPECT_EQ(me.MazeY, 10);
  EXPECT_EQ(g().LevelMaze.At(2, 2).Content, 4);
  EXPECT_EQ(g().PlayerMazeRecordNo, RecordNo(14));
  EXPECT_EQ(g().PlayerMaze.At(38, 10).Wall, 1);
}

TEST_F(MazesTest, DamagedOrMissingMazeFilesAreFileErrors) {
  dir_.WriteFile("db/mazes.db", Bytes(Master(1)) + "xx");
  EXPECT_THROW(ReadLevelMaze(g(), 1), FileError);
  std::filesystem::remove(dir_.path() / "db/mazes.db");
  EXPECT_THROW(ReadLevelMaze(g(), 1), FileError);
  dir_.WriteFile("db/playmaze.db", Block("A").substr(1));
  MazeRecord rec;
  EXPECT_THROW(FindPlayerMaze(g(), 1, "A", rec), FileError);
  EXPECT_THROW(FindFreeMazeBlock(g()), FileError);
  EXPECT_THROW(WriteNewMazeBlock(g(), "B"), FileError);
}

TEST_F(MazesTest, LevelNamesComeFromCastleDat) {
  std::string castle;
  for (int level = 1; level <= kLevelCount; ++level) {
    const auto b = EncodeLevelName(LevelName(Text::Bytes("Hall " + std::to_string(level))));
    castle.append(b.begin(), b.end());
  }
  dir_.WriteFile("levels/castle.dat", castle);
  EXPECT_EQ(ReadLevelName(g(), 7).view(), "Hall 7");
  EXPECT_EQ(ReadLevelNames(g())[9].view(), "Hall 10");
  dir_.WriteFile("levels/castle.dat", castle.substr(0, 9 * kLevelNameSize));
  EXPECT_THROW(ReadLevelNames(g()), FileError);
  dir_.WriteFile("levels/castle.dat", castle.substr(0, 9 * kLevelNameSize + 3));
  EXPECT_THROW(ReadLevelName(g(), 1), FileError);
}

}  // namespace
}  // namespace morvek
