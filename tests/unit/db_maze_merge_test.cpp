// The three-way merge of a level's squares: what this node changed since it read the level
// (mine against base) goes over the level as the file holds it now (stored); every other
// square keeps what other nodes left there.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "db/maze_record.h"
#include "db/mazes.h"
#include "unit/maze_files_test.h"

namespace morvek::testing {
namespace {

// One square of the merge, with the maze as it was read (base), as this node has it (mine)
// and as the file holds it (stored).
struct Square {
  std::string what;
  MazeCell base, mine, stored;
  MazeCell want;
};

MazeCell Open(std::uint8_t content) { return MazeCell{0, content}; }

std::string Name(std::uint8_t code) {
  return IsTrapCode(code) ? "trap " + std::to_string(code) : "'" + std::string(1, char(code)) + "'";
}

// Every kind of square, each way the three can differ.
std::vector<Square> Squares() {
  std::vector<std::uint8_t> codes = {kStore, kGatekeeper, kVending, kKey, kSleeper, kTent};
  for (std::uint8_t trap = 1; trap <= 20; ++trap) codes.push_back(trap);
  const MazeCell empty = Open(kEmpty);
  std::vector<Square> squares = {{"an empty square nobody touched", empty, empty, empty, empty}};
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const MazeCell x = Open(codes[i]);
    const MazeCell other = Open(codes[(i + 1) % codes.size()]);
    const std::string n = Name(codes[i]);
    squares.push_back({n + " put down here", empty, x, empty, x});
    squares.push_back({n + " taken away here", x, empty, x, empty});
    squares.push_back({n + " put down by another node", empty, empty, x, x});
    squares.push_back({n + " taken away by another node", x, x, empty, empty});
    squares.push_back({n + " left alone by both", x, x, x, x});
    squares.push_back({n + " put down by both", empty, x, x, x});
    squares.push_back(
        {n + " put down here over another node's " + Name(other.Content), empty, x, other, x});
    squares.push_back({n + " taken away here, changed by another node", x, empty, other, empty});
  }
  // The first byte: a wall in a master maze, the seen flag in a player's copy. A square is
  // merged whole, both bytes from the same side.
  const MazeCell solid{1, kEmpty};
  squares.push_back({"a wall opened here", solid, empty, solid, empty});
  squares.push_back({"a wall opened by another node", solid, solid, empty, empty});
  squares.push_back({"a square marked seen here", empty, solid, empty, solid});
  squares.push_back({"a trap set here where another node opened the wall", solid, MazeCell{1, 3},
                     empty, MazeCell{1, 3}});
  return squares;
}

// The three mazes with square i of `squares` at the i-th cell, column by column.
struct Mazes {
  MazeRecord base, mine, stored, want;
};

Mazes Lay(const std::vector<Square>& squares) {
  Mazes m{Master(3), Master(3), Master(3), Master(3)};
  for (std::size_t i = 0; i < squares.size(); ++i) {
    const int x = static_cast<int>(i) / MazeRecord::kHeight + 1;
    const int y = static_cast<int>(i) % MazeRecord::kHeight + 1;
    m.base.At(x, y) = squares[i].base;
    m.mine.At(x, y) = squares[i].mine;
    m.stored.At(x, y) = squares[i].stored;
    m.want.At(x, y) = squares[i].want;
  }
  return m;
}

void ExpectMerged(const std::vector<Square>& squares, const MazeRecord& merged) {
  for (std::size_t i = 0; i < squares.size(); ++i) {
    const MazeCell& got = merged.At(static_cast<int>(i) / MazeRecord::kHeight + 1,
                                    static_cast<int>(i) % MazeRecord::kHeight + 1);
    EXPECT_EQ(got.Wall, squares[i].want.Wall) << squares[i].what;
    EXPECT_EQ(got.Content, squares[i].want.Content) << squares[i].what;
  }
}

TEST(MazeMergeTest, ThisNodesChangesGoOverTheStoredLevelAndNothingElse) {
  const std::vector<Square> squares = Squares();
  ASSERT_LE(squares.size(), std::size_t{MazeRecord::kWidth * MazeRecord::kHeight});
  Mazes m = Lay(squares);
  EXPECT_TRUE(ApplyMazeChanges(m.mine, m.base, m.stored));
  ExpectMerged(squares, m.stored);
  EXPECT_EQ(m.stored.Name.view(), "Level 3") << "the level keeps its name";

  // Only the squares whose merge leaves the file as it is: nothing to write.
  std::vector<Square> unchanged;
  for (const Square& s : squares) {
    if (s.want.Wall == s.stored.Wall && s.want.Content == s.stored.Content) unchanged.push_back(s);
  }
  ASSERT_LT(unchanged.size(), squares.size());
  Mazes same = Lay(unchanged);
  EXPECT_FALSE(ApplyMazeChanges(same.mine, same.base, same.stored));
  ExpectMerged(unchanged, same.stored);
}

TEST_F(MazesTest, LevelChangesAreMergedIntoTheFileAsItStandsNow) {
  const std::vector<Square> squares = Squares();
  const Mazes m = Lay(squares);
  WriteLevelMaze(g().db(), m.stored, LevelRecord(3));  // what other nodes have left there
  const MazeRecord merged = WriteLevelChanges(g().db(), 3, m.mine, m.base);
  ExpectMerged(squares, merged);
  ExpectMerged(squares, FileMaze("mazes.db", 3));
  for (int level : {2, 4}) {
    EXPECT_EQ(Bytes(FileMaze("mazes.db", level)), Bytes(Master(level))) << "level " << level;
  }
}

}  // namespace
}  // namespace morvek::testing
