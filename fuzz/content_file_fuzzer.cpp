// The readers of the content files in levels/ and monster/ (level names, store and machine
// stock, item texts, keeper lines, gatekeepers, traps, monsters, the text-line files): the
// first byte of the input chooses the file, the rest replaces it; the known caller tours the
// castle and uses the machine on his level.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_world.h"
#include "game_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvek;
  if (size == 0) return 0;
  fuzz::PrepareWorld();
  static const std::vector<std::string> files = fuzz::PreparedFilesUnder({"levels/", "monster/"});
  const std::string& file = files[data[0] % files.size()];
  fuzz::TourWithFile(file, data + 1, size - 1);
  fuzz::VisitVendingMachine();
  return 0;
}
