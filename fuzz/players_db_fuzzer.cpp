// The reader of players.db: the input is the file; the known caller tours the castle on it,
// then a newcomer looks at the standings and leaves.
#include <cstddef>
#include <cstdint>

#include "game_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  morvek::fuzz::TourWithFile("db/players.db", data, size);
  morvek::fuzz::RunCaller("x\rc\r\rq\r", morvek::fuzz::kNewCaller);
  return 0;
}
