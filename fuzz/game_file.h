// The shape of the record and content-file targets: the input replaces one file of the world,
// then callers play on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_world.h"

namespace morvek::fuzz {

// Between a file and the keys of its caller in an input.
inline constexpr std::string_view kKeysMark = "\xff--keys--\xff";

// Restores the world, writes `data` as the file `relative` and lets the known caller play on
// it: the keys after the last kKeysMark of the input, or CastleTour() when there is none.
inline void TourWithFile(std::string_view relative, const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t mark = input.rfind(kKeysMark);
  RestoreWorld();
  WriteWorldFile(relative, input.substr(0, mark));
  if (mark == std::string_view::npos) {
    RunCaller(CastleTour(), kKnownCaller);
  } else {
    RunCaller(input.substr(mark + kKeysMark.size()), kKnownCaller);
  }
}

}  // namespace morvek::fuzz
