// Game: the program-wide state of one run, owned by RunMorvek and passed by reference.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/maze_record.h"
#include "db/player_record.h"
#include "door/door_state.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "session/config.h"

namespace morvek {

struct Game {
  explicit Game(Platform& p) : platform(p) {}
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  Platform& platform;
  std::vector<std::string> args;  // the command-line arguments, without the program name
  // `--login FILE`: the callers log in with the accounts of FILE before the session starts.
  std::string accounts_path;

  ConfigRecord config;
  LoginData login;
  DoorState door;
  // The comm port of this session; null until OpenPort.
  std::unique_ptr<CommPort> port;

  PlayerRecord CurrentPlayer;
  std::uint16_t PlayerRecordNo = 0;
  // False until InitPlayerRecord has set CurrentPlayer up (reset mode never does), and again
  // once the main menu has saved the caller on his way out: the exits then save nothing.
  bool player_ready = false;
  MazeRecord LevelMaze;
  MazeRecord PlayerMaze;
  std::uint16_t PlayerMazeRecordNo = 0;
  std::uint8_t ActivePlayerCount = 0;

  Random random;

  ScreenBuffer& screen() { return platform.screen(); }
  Files& files() { return platform.files(); }
};

// The whole program `morvek`: start-up, session, end. Returns the exit code.
int RunMorvek(const std::vector<std::string>& args, Platform& platform);
// The caller's session once he is logged in and the port is open: the title screen, the
// main menu and the close of the port.
void RunSession(Game& g);

}  // namespace morvek
