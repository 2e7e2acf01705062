// The names of the control keys the screens test for.
#pragma once

#include <cstdint>

namespace morvek {

inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kEsc = 27;
inline constexpr std::uint8_t kDelete = 127;

// Upper-cases a-z; every other byte stays as it is.
inline constexpr std::uint8_t UpperKey(std::uint8_t key) {
  return (key >= 'a' && key <= 'z') ? static_cast<std::uint8_t>(key - 'a' + 'A') : key;
}

}  // namespace morvek
