// The drop-file reader: the input is DORINFO1.DEF; the door starts with it and its caller,
// remote or local, goes through the title to the menu and leaves.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvek;
  fuzz::RestoreWorld();
  fuzz::WriteWorldFile("node/DORINFO1.DEF",
                       std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::RunDoor("x\rq\r", {});
  return 0;
}
