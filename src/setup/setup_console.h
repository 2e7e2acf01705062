// The editor's console: the local screen through a plain terminal (the door's markup with no
// session clock, status bar or row-24 guard, and no port), and the local keyboard.
#pragma once

#include <cstdint>

#include "door/terminal.h"
#include "platform/platform.h"
#include "play/exits.h"

namespace morvek {

struct SetupConsole {
  explicit SetupConsole(Platform& p) : platform(p), term(p, TerminalMode::kPlain) {}

  Platform& platform;
  Terminal term;
};

// Waits for the next key value of the local keyboard (an extended key gives 0, then its
// scan code, as two values). Nothing is echoed. When the keyboard has ended (a script of
// keys run out) the program ends: ProgramExit with code 1.
std::uint8_t ReadSetupKey(SetupConsole& con);

}  // namespace morvek
