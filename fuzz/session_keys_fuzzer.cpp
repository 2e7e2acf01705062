// The caller's key stream into a running session: from the title through the menu, character
// creation and the castle. The first byte chooses the caller (bit 0 set: the one with a
// character, clear: a newcomer) and, with bit 1 set, makes him the sysop at the local keyboard
// instead of a remote caller; the rest are his keys, one typed each time the game waits for
// input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  morvek::fuzz::RestoreWorld();
  const std::string_view keys(reinterpret_cast<const char*>(data + 1), size - 1);
  const char* who = (data[0] & 1) ? morvek::fuzz::kKnownCaller : morvek::fuzz::kNewCaller;
  if (data[0] & 2) {
    morvek::fuzz::RunSysop(keys, who);
  } else {
    morvek::fuzz::RunCaller(keys, who);
  }
  return 0;
}
