// Context: what a game rule works in. The caller's terminal, his state, the configuration,
// the random source and the database; the session (session/game.h) adds its own to it.
#pragma once

#include "db/database.h"
#include "door/terminal.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "play/caller_state.h"
#include "play/config_record.h"

namespace morvek {

struct Context {
  explicit Context(Platform& p) : platform(p), term(p) {}
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  Platform& platform;
  // The caller's terminal: the port, the door state and the log-in data.
  Terminal term;
  ConfigRecord config;
  // The caller's character and his mazes.
  CallerState caller;
  Random random;

  ScreenBuffer& screen() { return platform.screen(); }
  Files& files() { return platform.files(); }
  // The database of the configured DatabasePath; a record that holds no character is the
  // caller's blank record (InitPlayerRecord).
  Database db();
};

// The blank record for the caller (UserName from the log-in data, today's date and time,
// the configured cash, moves and attack phrases). FindPercent is left as it was.
void InitPlayerRecord(Context& g, PlayerRecord& rec);

}  // namespace morvek
