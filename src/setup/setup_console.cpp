#include "setup/setup_console.h"

namespace morvek {
namespace {

constexpr int kIdleMs = 100;

}  // namespace

std::uint8_t ReadSetupKey(SetupConsole& con) {
  Keyboard& keyboard = con.platform.keyboard();
  while (!keyboard.KeyWaiting()) con.platform.Idle(kIdleMs, nullptr);
  return keyboard.ReadKey();
}

}  // namespace morvek
