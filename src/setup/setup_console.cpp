#include "setup/setup_console.h"

#include "platform/files.h"
#include "play/exits.h"

namespace morvek {

std::uint8_t ReadSetupKey(SetupConsole& con) {
  Keyboard& keyboard = con.platform.keyboard();
  while (!keyboard.KeyWaiting()) {
    if (keyboard.AtEnd()) {
      // A script of keys that stops before the editor is left: nothing more is saved.
      con.platform.console().Notice("setup: the keys ended before the editor was left");
      throw ProgramExit{1};
    }
    con.platform.Idle(std::nullopt, nullptr);  // until a key (or the keys' end)
  }
  return keyboard.ReadKey();
}

}  // namespace morvek
