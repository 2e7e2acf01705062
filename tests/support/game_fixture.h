// A temporary game directory and a Game on a FakePlatform, ready for a session.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/game.h"
#include "support/fake_platform.h"
#include "support/key_print.h"

namespace morvek::testing {

// Makes a fresh directory with the game's subdirectories (db, ansi, levels, monster, node)
// and makes it the current directory until the object is destroyed; then the old current
// directory comes back and the directory is removed.
class TempGameDir {
 public:
  TempGameDir();
  ~TempGameDir();
  TempGameDir(const TempGameDir&) = delete;
  TempGameDir& operator=(const TempGameDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes a file at a path relative to the game directory, making its directories.
  void WriteFile(std::string_view relative, std::string_view bytes) const;
  // The file's bytes, or nullopt when it does not exist.
  std::optional<std::string> ReadFile(std::string_view relative) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

struct GameOptions {
  bool remote = false;              // a BBS caller on the scripted port
  std::uint32_t line_speed = 2400;  // remote only; a local session has 0
  std::int16_t port = 1;            // remote only (COM2)
  std::uint16_t minutes_allowed = 90;
  const char* user_name = "Jo Tester";
};

// The configuration a fresh installation in a TempGameDir has: directories "db\", "ansi\",
// "levels\", "monster\", "node\" and the log file "morvek.log", all relative.
ConfigRecord TestConfig();

// A Game as start-up leaves it just before the title screen: door defaults, the config of
// TestConfig(), log-in data (a local log-in, or a drop-file caller when remote), the port
// opened with its line speed, the status bar built, the random generator seeded.
// The local screen has not been cleared yet.
std::unique_ptr<Game> MakeGame(FakePlatform& platform, const GameOptions& options = {});

// A test with its own game directory, fake platform and game.
class GameTest : public ::testing::Test {
 protected:
  explicit GameTest(const GameOptions& options = {}) : game_(MakeGame(platform_, options)) {}

  Game& g() { return *game_; }
  ScriptedPort& caller() { return platform_.caller(); }
  FakeKeyboard& keyboard() { return platform_.fake_keyboard(); }
  FakeClock& clock() { return platform_.fake_clock(); }
  ScreenBuffer& screen() { return platform_.screen(); }

  // Makes db/players.db hold `records`, in this order.
  void SetPlayers(const std::vector<PlayerRecord>& records) const;
  // The records of db/players.db as they stand in the file.
  std::vector<PlayerRecord> FilePlayers() const;
  // Record n (1-based) of db/players.db; a record the file does not hold fails the test.
  PlayerRecord FilePlayer(std::size_t n) const;
  // Record n (1-based) of `file` in db/ (mazes.db or playmaze.db) as it stands in the file;
  // a record the file does not hold fails the test.
  MazeRecord FileMaze(std::string_view file, std::size_t n) const;
  // Record n of db/playmaze.db.
  MazeRecord FileMaze(std::size_t n) const { return FileMaze("playmaze.db", n); }
  // Puts rec in db/players.db as record n (1-based; one past the last appends it), straight
  // into the file: as another node, or a session before this one, has left it.
  void PutFilePlayer(std::size_t n, const PlayerRecord& rec) const;

  TempGameDir dir_;
  FakePlatform platform_;
  std::unique_ptr<Game> game_;
};

// The same with a remote caller.
class RemoteGameTest : public GameTest {
 protected:
  RemoteGameTest() : GameTest(GameOptions{.remote = true}) {}
};

// The text of local screen row `row` (absolute, 1-based), trailing blanks removed, as CP437.
std::string LocalRow(const ScreenBuffer& screen, int row);

}  // namespace morvek::testing
