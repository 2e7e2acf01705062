/*
 * Builds a level as a grid with rooms on even coordinates and walls between them. GenerateMaze
 * fills the grid solid, lets Walk carve passages depth first from (10, 10), then turns the visit
 * marks back into empty rooms, on which the key and vending machines are placed. BuildLevelMaze
 * appends the finished record to the level file.
 */
#include "db/mazegen.h"

#include <cstdint>
#include <utility>

#include "db/maze_file.h"
#include "db/mazes.h"
#include "platform/files.h"
#include "platform/random.h"

namespace morvek {
namespace {

// Marks a room the walk has visited; never left in a finished maze.
constexpr std::uint8_t kVisited = '1';
constexpr int kStartX = 10;
constexpr int kStartY = 10;
constexpr int kRoomColumns = 19;
constexpr int kRoomRows = 11;

struct Move {
  int dx = 0;
  int dy = 0;
};

constexpr Move MoveOf(char d) {
  switch (d) {
    case 'N':
      return {0, -2};
    case 'E':
      return {2, 0};
    case 'S':
      return {0, 2};
    default:
      return {-2, 0};
  }
}

struct Walk {
  Random& random;
  MazeRecord& maze;
  std::uint16_t depth = 0;
  std::uint16_t max_depth = 0;
  int deepest_x = kStartX;
  int deepest_y = kStartY;

  // The edge tests come first, since a step of two from x == 2 or y == 2 would land on coordinate
  // 0, outside the 1-based grid. The store stays open to the walk however often it was entered, so
  // several passages can lead to it.
  bool CanCarve(int x, int y, char d) const {
    if ((d == 'N' && y == 2) || (d == 'E' && x == 38) || (d == 'S' && y == 22) ||
        (d == 'W' && x == 2)) {
      return false;
    }
    const Move m = MoveOf(d);
    const std::uint8_t target = maze.At(x + m.dx, y + m.dy).Content;
    return target == kEmpty || target == kStore;
  }

  // From (10, 10) going E this opens the wall at (11, 10) and the room at (12, 10).
  Move OpenWall(int x, int y, char d) {
    const Move m = MoveOf(d);
    maze.At(x + m.dx / 2, y + m.dy / 2).Wall = 0;
    maze.At(x + m.dx, y + m.dy).Wall = 0;
    return m;
  }

  // Recursion depth is bounded by the 209 rooms plus the store's extra entries.
  void CarveFrom(int x, int y) {
    ++depth;
    MazeCell& room = maze.At(x, y);
    if (room.Content != kStore) room.Content = kVisited;
    for (const char d : ShuffleDirections(random)) {
      if (!CanCarve(x, y, d)) continue;
      const Move m = OpenWall(x, y, d);
      CarveFrom(x + m.dx, y + m.dy);
    }
    // Tested after the deeper rooms have returned; on equal depth the earlier room stays.
    if (depth > max_depth && room.Content != kStore) {
      max_depth = depth;
      // The previous gatekeeper becomes a plain visited room, so just one is left.
      maze.At(deepest_x, deepest_y).Content = kVisited;
      deepest_x = x;
      deepest_y = y;
      room.Content = kGatekeeper;
    }
    --depth;
  }
};

void FillSolid(MazeRecord& maze) {
  for (auto& column : maze.Cells) column.fill(MazeCell{1, kEmpty});
}

void PlaceOnEmptyRoom(Random& random, MazeRecord& maze, std::uint8_t code) {
  while (true) {
    // A draw of 0 gives column 2 and a draw of 18 gives column 38.
    const int x = 2 * (random(kRoomColumns) + 1);
    const int y = 2 * (random(kRoomRows) + 1);
    if (maze.At(x, y).Content == kEmpty) {
      maze.At(x, y).Content = code;
      return;
    }
  }
}

}  // namespace

std::array<char, 4> ShuffleDirections(Random& random) {
  std::array<char, 4> order = {'N', 'E', 'S', 'W'};
  for (int i = 0; i < 4; ++i) std::swap(order[i], order[random(4)]);
  return order;
}

void GenerateMaze(MazeRecord& maze, Random& random) {
  FillSolid(maze);
  Walk walk{random, maze};
  maze.At(kStoreX, kStoreY).Content = kStore;
  maze.At(kStartX, kStartY).Wall = 0;
  walk.CarveFrom(kStartX, kStartY);
  // Must precede the placing, which accepts only kEmpty and would otherwise loop forever.
  for (auto& column : maze.Cells) {
    for (MazeCell& cell : column) {
      if (cell.Content == kVisited) cell.Content = kEmpty;
    }
  }
  maze.At(kStoreX + 1, kStoreY).Wall = 0;
  PlaceOnEmptyRoom(random, maze, kKey);
  PlaceOnEmptyRoom(random, maze, kVending);
  PlaceOnEmptyRoom(random, maze, kVending);
}

void BuildLevelMaze(Files& files, const Text& database_path, Random& random, const Text& name) {
  MazeRecord maze;
  maze.Name = name;
  GenerateMaze(maze, random);
  // A record's place in the file is its level number, so levels have to be built in order.
  auto file = OpenLevelMazeFile(Database{files, database_path});
  AppendMazeTo(*file, maze);
  file->Close();
}

}  // namespace morvek
