// The names of the control keys the screens test for.
#pragma once

#include <cstdint>

namespace morvek {

inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEsc = 27;
inline constexpr std::uint8_t kDelete = 127;

}  // namespace morvek
