// The shape of the record and content-file targets: the input replaces one file of the world,
// then callers play on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_world.h"

namespace morvek::fuzz {

// Restores the world, writes `data` as the file `relative` and lets the known caller tour the
// castle.
inline void TourWithFile(std::string_view relative, const std::uint8_t* data, std::size_t size) {
  RestoreWorld();
  WriteWorldFile(relative, std::string_view(reinterpret_cast<const char*>(data), size));
  RunCaller(CastleTour(), kKnownCaller);
}

}  // namespace morvek::fuzz
