// The editor's console: the local screen through its own markup writer, and the local
// keyboard.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "setup/local_writer.h"
#include "session/exits.h"

namespace morvek {

struct SetupConsole {
  explicit SetupConsole(Platform& p) : platform(p), out(p.screen()) {}

  Platform& platform;
  LocalWriter out;
};

// Waits for the next key value of the local keyboard (an extended key gives 0, then its
// scan code, as two values). Nothing is echoed. When the keyboard has ended (a script of
// keys run out) the program ends: ProgramExit with code 1.
std::uint8_t ReadSetupKey(SetupConsole& con);

}  // namespace morvek
