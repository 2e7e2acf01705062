// Game: the program-wide state of one run, owned by RunMorvek and passed by reference: the
// context every game rule works in, and what only the session uses.
#pragma once

#include <string>
#include <vector>

#include "platform/door_settings.h"
#include "platform/platform.h"
#include "play/config_record.h"
#include "play/context.h"

namespace morvek {

struct Game : Context {
  // Installs the terminal's hook: a time-out or a lost carrier seen by the door ends the
  // session through EndOnTimeout or EndOnCarrierLoss (session/log.h).
  explicit Game(Platform& p);

  std::vector<std::string> args;  // the command-line arguments, without the program name
  // `--login FILE`: the callers log in with the accounts of FILE before the session starts.
  std::string accounts_path;
  // `--door-settings FILE`: the door host's settings, read once the port is open (the
  // defaults without the option or the file).
  std::string door_settings_path;
  DoorSettings door_settings;
};

// The whole program `morvek`: start-up, session, end. Returns the exit code.
int RunMorvek(const std::vector<std::string>& args, Platform& platform);
// The caller's session once he is logged in and the port is open: the title screen, the
// main menu and the close of the port.
void RunSession(Game& g);

}  // namespace morvek
