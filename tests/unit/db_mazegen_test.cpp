// The maze generator: the shape of every level, and one recorded level for the walk's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <queue>
#include <string>
#include <vector>

#include "db/maze_record.h"
#include "db/mazegen.h"
#include "db/mazes.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

// Coordinates start at 1, so the ring is column 1, row 1 and the last column and row, not index 0.
bool OnRing(int x, int y) {
  return x == 1 || y == 1 || x == MazeRecord::kWidth || y == MazeRecord::kHeight;
}

// '#' solid, ' ' open, or the square code of an open cell.
std::vector<std::string> Picture(const MazeRecord& m) {
  // Rows and characters count from 0 while cells count from 1: cell (38, 10) is rows[9][37].
  std::vector<std::string> rows;
  for (int y = 1; y <= MazeRecord::kHeight; ++y) {
    std::string row;
    for (int x = 1; x <= MazeRecord::kWidth; ++x) {
      const MazeCell& c = m.At(x, y);
      // A wall hides whatever content its cell has, so two pictures can match although the
      // contents under their walls differ.
      row.push_back(c.Wall ? '#' : static_cast<char>(c.Content));
    }
    rows.push_back(row);
  }
  return rows;
}

// Union-find over the rooms.
struct Rooms {
  // Sized for Id: the largest cell, (39, 23), gives 23 * 40 + 39 = 959, the last index.
  std::vector<int> parent = std::vector<int>(40 * 24);
  Rooms() { std::iota(parent.begin(), parent.end(), 0); }
  // Each lookup points the rooms it passes straight at the root, which keeps later lookups short.
  int Find(int i) { return parent[i] == i ? i : parent[i] = Find(parent[i]); }
  // False when a and b were already joined: the passage closes a loop.
  bool Join(int a, int b) {
    // Both are replaced by their roots first, because two rooms are joined exactly when their
    // roots are equal.
    a = Find(a), b = Find(b);
    if (a == b) return false;
    parent[a] = b;
    return true;
  }
};

// The factor 40 is one more than the largest x, so no two cells share a number: the store at (38,
// 10) is 438.
int Id(int x, int y) { return y * 40 + x; }

class MazegenTest : public testing::GameTest {};

// Checks rules that hold for any seed rather than one picture: which cells are solid, what lies
// where, that every room can be reached, and that loops occur only through the store.
TEST_F(MazegenTest, EveryLevelHasTheRequiredShape) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    g().random.Seed(seed);
    // The same record is filled again for each seed, so anything left over from the previous maze
    // would upset the counts below.
    GenerateMaze(g().caller.LevelMaze, g().random);
    const MazeRecord& m = g().caller.LevelMaze;

    // One counter for each value a content byte can have, so any byte is a valid index.
    std::array<int, 256> codes{};
    int gate_x = 0;
    int gate_y = 0;
    for (int x = 1; x <= MazeRecord::kWidth; ++x) {
      for (int y = 1; y <= MazeRecord::kHeight; ++y) {
        const MazeCell& c = m.At(x, y);
        ++codes[c.Content];
        if (c.Content == kGatekeeper) gate_x = x, gate_y = y;
        // Rooms lie where both coordinates are even and posts where both are odd. The cells
        // between are walls or passages; on the ring they must be solid, except the gap at (39,
        // 10) beside the store. Inner ones may be either, so they are left to the searches below.
        if (x % 2 == 0 && y % 2 == 0) {
          ASSERT_EQ(c.Wall, 0) << "room " << x << "," << y;
        } else if (x % 2 == 1 && y % 2 == 1) {
          ASSERT_EQ(c.Wall, 1) << "post " << x << "," << y;
        } else if (OnRing(x, y)) {
          ASSERT_EQ(c.Wall, (x == 39 && y == 10) ? 0 : 1) << "ring " << x << "," << y;
        }
        if (!IsRoom(x, y)) {
          ASSERT_EQ(c.Content, ' ') << x << "," << y;
        }
      }
    }
    ASSERT_EQ(m.At(kStoreX, kStoreY).Content, kStore);
    ASSERT_EQ(codes[kStore], 1);
    ASSERT_EQ(codes[kGatekeeper], 1);
    ASSERT_EQ(codes[kKey], 1);
    ASSERT_EQ(codes[kVending], 2);
    ASSERT_EQ(codes['1'], 0);
    // Five cells are not blank: the store, the gatekeeper, the key and two vending machines. That
    // leaves 897 - 5 = 892 and rules out any other content.
    ASSERT_EQ(codes[' '], 39 * 23 - 5);
    ASSERT_FALSE(gate_x == kStoreX && gate_y == kStoreY);

    // Every room is reached from the store through open cells.
    std::vector<bool> seen(40 * 24, false);
    std::queue<std::pair<int, int>> todo;
    todo.push({kStoreX, kStoreY});
    // Cells are marked when they are queued, not when they are taken out, so none is queued or
    // counted twice.
    seen[Id(kStoreX, kStoreY)] = true;
    int rooms = 0;
    while (!todo.empty()) {
      const auto [x, y] = todo.front();
      todo.pop();
      if (IsRoom(x, y)) ++rooms;
      for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const int nx = x + dx;
        const int ny = y + dy;
        // OnGrid has to come first: from the gap at (39, 10) the step east is (40, 10), which At
        // must not be asked for.
        if (!MazeRecord::OnGrid(nx, ny) || m.At(nx, ny).Wall || seen[Id(nx, ny)]) continue;
        seen[Id(nx, ny)] = true;
        todo.push({nx, ny});
      }
    }
    // Rooms have x from 2 to 38 and y from 2 to 22 in steps of 2: 19 columns by 11 rows, the store
    // included.
    ASSERT_EQ(rooms, 19 * 11);

    // Without the store the passages form a tree: every loop runs through the store.
    Rooms forest;
    for (int x = 2; x <= 38; x += 2) {
      for (int y = 2; y <= 22; y += 2) {
        if (x == kStoreX && y == kStoreY) continue;
        // Neighbouring rooms are two cells apart, with the wall or passage between them. Looking
        // only right and down meets each passage once; seen from both ends, it would be taken for
        // a loop. Passages into the store are skipped too: room (36, 10) does not join (38, 10).
        if (x + 2 <= 38 && !(x + 2 == kStoreX && y == kStoreY) && m.At(x + 1, y).Wall == 0) {
          ASSERT_TRUE(forest.Join(Id(x, y), Id(x + 2, y))) << "loop at " << x + 1 << "," << y;
        }
        if (y + 2 <= 22 && !(x == kStoreX && y + 2 == kStoreY) && m.At(x, y + 1).Wall == 0) {
          ASSERT_TRUE(forest.Join(Id(x, y), Id(x, y + 2))) << "loop at " << x << "," << y + 1;
        }
      }
    }
  }
}

TEST_F(MazegenTest, ShuffleGivesEveryLetterOnce) {
  for (int i = 0; i < 200; ++i) {
    std::array<char, 4> order = ShuffleDirections(g().random);
    // Sorting removes the random order, so a repeated or missing letter shows as a difference from
    // ENSW.
    std::sort(order.begin(), order.end());
    ASSERT_EQ(std::string(order.begin(), order.end()), "ENSW");
  }
}

// Recorded from seed 1996; a change in the order the walk visits rooms or draws its random
// numbers changes the maze.
TEST_F(MazegenTest, FixedSeedGivesTheRecordedLevel) {
  // clang-format off
  const std::vector<std::string> recorded = {
      "#######################################",
      "#     #   # #       #         #       #",
      "##### # # # # ### # ### ##### ### # ###",
      "#     # # #   #   # #   #  G#   # #   #",
      "# ### # # # ### ### # ### ##### # ### #",
      "# #   # # #   # #V  #   #     # # #   #",
      "# ##### # ##### ### ### ##### # ### # #",
      "#       #     #   #     #     #     # #",
      "# ########### # # ####### ### ####### #",
      "# #     #     # #   #   #   #   #    S ",
      "# # ### ########### # # ### ##### ### #",
      "# #  K# #           #V# #   #   # #   #",
      "# ### # ####### ##### # # ### # # # # #",
      "# #   # #       #     #   #   # #   # #",
      "# # ### # ######### ####### ### ##### #",
      "# #   #   #         #     # #       # #",
      "# ### ##### # ##### # ### # # ##### # #",
      "#     #   # # #   # # #   # #   #   # #",
      "####### # # # # # ### # ### ### ##### #",
      "#       # # # # #   # #     # # #     #",
      "# ######### # # ### # ####### # # #####",
      "#           #     #           #       #",
      "#######################################",
  };
  // clang-format on
  g().random.Seed(1996);
  GenerateMaze(g().caller.LevelMaze, g().random);
  const std::vector<std::string> picture = Picture(g().caller.LevelMaze);
  std::string shown;
  // Printed in the form of the table above, so that the two can be compared row by row.
  for (const std::string& row : picture) shown += "      \"" + row + "\",\n";
  EXPECT_EQ(picture, recorded) << shown;
}

TEST_F(MazegenTest, BuildLevelMazeNamesAndAppends) {
  // Starting from an empty file makes the two appended levels records 1 and 2.
  dir_.WriteFile("db/mazes.db", "");
  const Text db = g().config.DatabasePath.text();
  g().random.Seed(7);
  BuildLevelMaze(g().files(), db, g().random, "The First Hall Of The Castle");
  BuildLevelMaze(g().files(), db, g().random, "Second");
  // The same draws again: the first maze, then the second one as it was written.
  g().random.Seed(7);
  MazeRecord expected;
  // This first maze is thrown away; it only moves the generator on to where the second level
  // began. The comparison therefore also fails if BuildLevelMaze draws more or fewer numbers than
  // GenerateMaze does.
  GenerateMaze(expected, g().random);
  GenerateMaze(expected, g().random);
  const std::string bytes = *dir_.ReadFile("db/mazes.db");
  ASSERT_EQ(bytes.size(), 2 * MazeRecord::kSize);
  // The name is cut to 25 characters, losing the last three letters of Castle.
  EXPECT_EQ(ReadLevelMaze(g().db(), 1).Name.view(), "The First Hall Of The Cas");
  const MazeRecord second = ReadLevelMaze(g().db(), 2);
  EXPECT_EQ(second.Name.view(), "Second");
  EXPECT_EQ(second.At(kStoreX, kStoreY).Content, kStore);
  // Pictures are compared because expected was never given a name, so the whole records would
  // differ.
  EXPECT_EQ(Picture(second), Picture(expected));
}

}  // namespace
}  // namespace morvek
