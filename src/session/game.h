// Game: the program-wide state of one run, owned by RunMorvek and passed by reference.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/maze_record.h"
#include "db/player_record.h"
#include "db/record_no.h"
#include "door/terminal.h"
#include "platform/byte_lock.h"
#include "platform/door_settings.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "session/config.h"

namespace morvek {


struct Game {
  // Installs the terminal's hook: a time-out or a lost carrier seen by the door ends the
  // session through EndOnTimeout or EndOnCarrierLoss (session/log.h).
  explicit Game(Platform& p);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  Platform& platform;
  // The caller's terminal: the port, the door state and the log-in data.
  Terminal term;
  std::vector<std::string> args;  // the command-line arguments, without the program name
  // `--login FILE`: the callers log in with the accounts of FILE before the session starts.
  std::string accounts_path;
  // `--door-settings FILE`: the door host's settings, read once the port is open (the
  // defaults without the option or the file).
  std::string door_settings_path;
  DoorSettings door_settings;
  // `--bbses FILE`: the BBSes whose callers link to the game over rlogin (linked_bbses.h).
  std::string bbses_path;
  // A linked caller's BBS tag, in capitals: his name and his character's carry it. Empty for
  // every other caller.
  Text linked_tag;
  // The node of his BBS that a linked caller holds while he plays.
  std::unique_ptr<ByteLock> bbs_node;

  ConfigRecord config;

  PlayerRecord CurrentPlayer;
  // His record in players.db; none until his record has been found or written.
  std::optional<RecordNo> PlayerRecordNo;
  // False until InitPlayerRecord has set CurrentPlayer up (reset mode never does), and again
  // once the main menu has saved the caller on his way out: the exits then save nothing.
  bool player_ready = false;
  MazeRecord LevelMaze;
  MazeRecord PlayerMaze;
  // The record of playmaze.db that holds PlayerMaze; none without a maze block.
  std::optional<RecordNo> PlayerMazeRecordNo;
  std::uint8_t ActivePlayerCount = 0;

  // The master maze of the caller's level as this session last read or wrote it: the squares
  // where LevelMaze differs from it are this session's changes, the only ones a save writes
  // over the file. Until a maze has been read (level_base_loaded false) a save writes
  // LevelMaze whole.
  MazeRecord LevelMazeBase;
  bool level_base_loaded = false;
  // This node's hold on the caller's character: while it is held no other node plays him.
  std::unique_ptr<ByteLock> character_lock;
  // The caller's character is being played on another node: this one neither wakes him nor
  // saves anything of his.
  bool character_elsewhere = false;
  // A save found the caller's slot in players.db (or his maze block) holding someone else:
  // his character was deleted meanwhile, and nothing was written over it.
  bool character_gone = false;

  Random random;

  ScreenBuffer& screen() { return platform.screen(); }
  Files& files() { return platform.files(); }
  // The database of the configured DatabasePath; a record that holds no character is the
  // caller's blank record (InitPlayerRecord).
  Database db();
};

// The whole program `morvek`: start-up, session, end. Returns the exit code.
int RunMorvek(const std::vector<std::string>& args, Platform& platform);
// The caller's session once he is logged in and the port is open: the title screen, the
// main menu and the close of the port.
void RunSession(Game& g);

}  // namespace morvek
