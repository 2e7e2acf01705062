// The mail reader: the input is mail file 1, which the known caller reads on entering the
// castle; his tour then writes a message, which looks for a free mail file.
#include <cstddef>
#include <cstdint>

#include "game_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  morvek::fuzz::TourWithFile("db/mail0001.db", data, size);
  return 0;
}
