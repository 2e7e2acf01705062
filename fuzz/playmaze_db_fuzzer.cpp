// The reader of playmaze.db: the input is the file; the known caller tours the castle on it.
#include <cstddef>
#include <cstdint>

#include "game_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  morvek::fuzz::TourWithFile("db/playmaze.db", data, size);
  return 0;
}
