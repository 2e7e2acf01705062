// Shared by the tests of the maze files and of the caller's state: ten master mazes in
// db/mazes.db, empty playmaze.db and players.db, and the helpers that write and read them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "db/maze_record.h"
#include "db/mazes.h"
#include "db/player_record.h"
#include "support/game_fixture.h"

namespace morvek::testing {

// A copy whose cell (2, 2) holds its level number, so a test sees which record it got.
inline MazeRecord Copy(const char* owner, int level) {
  // The clear comes before the name and the marker are set, so neither depends on what it leaves
  // in the record.
  MazeRecord m;
  ClearPlayerMaze(m);
  m.Name = Text::Bytes(owner);
  m.At(2, 2).Content = static_cast<std::uint8_t>(level);
  return m;
}

inline MazeRecord Master(int level) {
  MazeRecord m;
  m.Name = Text::Bytes("Level " + std::to_string(level));
  for (auto& column : m.Cells) column.fill(MazeCell{0, ' '});
  m.At(kStoreX, kStoreY).Content = kStore;
  m.At(2, 2).Content = static_cast<std::uint8_t>(level);
  return m;
}

inline std::string Bytes(const MazeRecord& m) {
  const auto b = EncodeMaze(m);
  return std::string(b.begin(), b.end());
}

// One owner's copies of levels 1 upwards, in that order, as file bytes. A smaller count gives a
// block cut short, and 0 gives an empty string.
inline std::string Block(const char* owner, int levels = kMazeBlockSize) {
  std::string bytes;
  for (int level = 1; level <= levels; ++level) bytes += Bytes(Copy(owner, level));
  return bytes;
}

class MazesTest : public GameTest {
 protected:
  MazesTest() {
    std::string masters;
    for (int level = 1; level <= kLevelCount; ++level) masters += Bytes(Master(level));
    dir_.WriteFile("db/mazes.db", masters);
    dir_.WriteFile("db/playmaze.db", "");
    dir_.WriteFile("db/players.db", "");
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
};

}  // namespace morvek::testing
