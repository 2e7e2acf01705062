// The reader of vending.db, the kind of every machine used so far: the input is the file; the
// known caller uses the machines of the levels it names and one on his own level.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvek;
  fuzz::RestoreWorld();
  fuzz::WriteWorldFile("db/vending.db",
                       std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::VisitVendingMachine();
  return 0;
}
