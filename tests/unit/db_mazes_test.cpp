// mazes.db and playmaze.db: blocks, free blocks, damaged files, the level names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/maze_file.h"
#include "db/mazes.h"
#include "platform/files.h"
#include "unit/maze_files_test.h"

namespace morvek {
namespace {

using testing::Block;
using testing::Bytes;
using testing::Copy;
using testing::Master;
using testing::MazesTest;

// Builds small maze files and checks lookups, reuse of free blocks and error reporting against
// exact record numbers. A player's mazes lie in a block of ten consecutive records, one per level
// in order, so the start of the block plus the level minus one gives the record. The helper mazes
// carry their level number at square (2, 2), which shows which record a read returned. Files are
// changed through dir_ between calls to stand for damage and for the work of other nodes.
TEST_F(MazesTest, FindPlayerMazeSkipsWholeBlocks) {
  dir_.WriteFile("db/playmaze.db", Block("A") + Block("B"));
  MazeRecord rec = Copy("untouched", 0);
  // A holds records 1 to 10 and B starts at 11, so level 3 of B is 11 + 3 - 1 = 13.
  EXPECT_EQ(FindPlayerMaze(g().db(), 3, "B", rec), RecordNo(13));
  EXPECT_EQ(rec.Name.view(), "B");
  EXPECT_EQ(rec.At(2, 2).Content, 3);
  EXPECT_EQ(FindPlayerMaze(g().db(), 10, "A", rec), RecordNo(10));
  EXPECT_EQ(rec.At(2, 2).Content, 10);

  rec = Copy("untouched", 0);
  EXPECT_EQ(FindPlayerMaze(g().db(), 1, "C", rec), std::nullopt);
  // A miss leaves the record passed in as it was.
  EXPECT_EQ(rec.Name.view(), "untouched");
}

TEST_F(MazesTest, ABlockCutShortIsAFileError) {
  // Fourteen whole records: the file size is valid, but B's block ends after level 4, so asking
  // for level 5 must throw rather than report a miss.
  dir_.WriteFile("db/playmaze.db", Block("A") + Block("B", 4));
  MazeRecord rec;
  EXPECT_EQ(FindPlayerMaze(g().db(), 4, "B", rec), RecordNo(14));
  EXPECT_THROW(FindPlayerMaze(g().db(), 5, "B", rec), FileError);
}

TEST_F(MazesTest, AFreeBlockInTheMiddleIsReused) {
  dir_.WriteFile("db/playmaze.db", Block("A") + Block("BLANK") + Block("B"));
  EXPECT_EQ(FindFreeMazeBlock(*OpenPlayerMazeFile(g().db())), RecordNo(11));
  EXPECT_EQ(WriteNewMazeBlock(g().db(), "Dee"), RecordNo(11));
  // Still three blocks of ten: the free one was overwritten and the file did not grow.
  EXPECT_EQ(Records("playmaze.db", MazeRecord::kSize), 30u);
  for (std::size_t n = 11; n <= 20; ++n) {
    const MazeRecord m = FileMaze("playmaze.db", n);
    EXPECT_EQ(m.Name.view(), "Dee");
    EXPECT_EQ(m.At(2, 2).Content, ' ');
    EXPECT_EQ(m.At(2, 2).Wall, 0);  // unseen
  }
  EXPECT_EQ(FileMaze("playmaze.db", 21).Name.view(), "B");
  // No free block left: the next one is appended.
  EXPECT_EQ(FindFreeMazeBlock(*OpenPlayerMazeFile(g().db())), std::nullopt);
  EXPECT_EQ(WriteNewMazeBlock(g().db(), "Eve"), RecordNo(31));
  EXPECT_EQ(Records("playmaze.db", MazeRecord::kSize), 40u);
  EXPECT_EQ(FileMaze("playmaze.db", 40).Name.view(), "Eve");
}

TEST_F(MazesTest, DamagedOrMissingMazeFilesAreFileErrors) {
  // Level 1 is whole here, but two stray bytes follow it. The read fails because the file is not a
  // whole number of records.
  dir_.WriteFile("db/mazes.db", Bytes(Master(1)) + "xx");
  EXPECT_THROW(ReadLevelMaze(g().db(), 1), FileError);
  std::filesystem::remove(dir_.path() / "db/mazes.db");
  EXPECT_THROW(ReadLevelMaze(g().db(), 1), FileError);
  dir_.WriteFile("db/playmaze.db", Block("A").substr(1));
  MazeRecord rec;
  EXPECT_THROW(FindPlayerMaze(g().db(), 1, "A", rec), FileError);
  EXPECT_THROW(FindFreeMazeBlock(*OpenPlayerMazeFile(g().db())), FileError);
  EXPECT_THROW(WriteNewMazeBlock(g().db(), "B"), FileError);
}

// The level read of every step keeps mazes.db open: it still sees what other nodes write,
// a reset that puts a new file in its place, and a file cut short or removed.
TEST_F(MazesTest, AKeptMazeFileFollowsWritesResetsAndDamage) {
  LevelMazeReader reader;
  EXPECT_EQ(reader.Read(g().db(), 3).At(2, 2).Content, 3);
  MazeRecord mine = Master(3);
  mine.At(4, 4).Content = kSleeper;
  // The two mazes passed differ at (4, 4) alone, the square the reader must then see.
  WriteLevelChanges(g().db(), 3, mine, Master(3));  // another node's save
  EXPECT_EQ(reader.Read(g().db(), 3).At(4, 4).Content, kSleeper);

  std::string reset;
  for (int level = 1; level <= kLevelCount; ++level) {
    MazeRecord m = Master(level);
    m.At(2, 2).Content = static_cast<std::uint8_t>(20 + level);
    reset += Bytes(m);
  }
  dir_.WriteFile("db/mazes.new", reset);
  // The rename puts a different file under the same name. A reader that stayed on its open handle
  // would still see the old content 3 instead of 20 + 3 = 23.
  std::filesystem::rename(dir_.path() / "db/mazes.new", dir_.path() / "db/mazes.db");
  EXPECT_EQ(reader.Read(g().db(), 3).At(2, 2).Content, 23);
  EXPECT_EQ(reader.Read(g().db(), 3).At(4, 4).Content, ' ');

  // Two records remain, so level 3 lies past the end while level 2 can still be read by the same
  // reader.
  std::filesystem::resize_file(dir_.path() / "db/mazes.db", 2 * MazeRecord::kSize);
  EXPECT_THROW(reader.Read(g().db(), 3), FileError);
  EXPECT_EQ(reader.Read(g().db(), 2).At(2, 2).Content, 22);
  std::filesystem::remove(dir_.path() / "db/mazes.db");
  // An open handle could still read a removed file on POSIX, so the reader has to notice that the
  // name is gone.
  EXPECT_THROW(reader.Read(g().db(), 2), FileError);
  dir_.WriteFile("db/mazes.db", reset);
  EXPECT_EQ(reader.Read(g().db(), 2).At(2, 2).Content, 22);
}

TEST_F(MazesTest, LevelNamesComeFromCastleDat) {
  std::string castle;
  for (int level = 1; level <= kLevelCount; ++level) {
    const auto b = EncodeLevelName(LevelName(Text::Bytes("Hall " + std::to_string(level))));
    castle.append(b.begin(), b.end());
  }
  dir_.WriteFile("levels/castle.dat", castle);
  const auto names = ReadLevelNames(g().files(), g().config.LevelPath.text());
  EXPECT_EQ(names[6].view(), "Hall 7");
  EXPECT_EQ(names[9].view(), "Hall 10");
  dir_.WriteFile("levels/castle.dat", castle.substr(0, 9 * kLevelNameSize));
  EXPECT_THROW(ReadLevelNames(g().files(), g().config.LevelPath.text()), FileError);
  // Nine whole names and three bytes of the tenth; a partial name is refused just like a lacking
  // one.
  dir_.WriteFile("levels/castle.dat", castle.substr(0, 9 * kLevelNameSize + 3));
  EXPECT_THROW(ReadLevelNames(g().files(), g().config.LevelPath.text()), FileError);
}

}  // namespace
}  // namespace morvek
