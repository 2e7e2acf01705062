// TrapRecord: one 269-byte record of TRAP.DAT; trap number n is record n - 1 (from 0).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "text/text.h"

namespace morvek {

struct TrapRecord {
  static constexpr std::size_t kSize = 269;
  static constexpr std::size_t kTrapNoOffset = 0;
  static constexpr std::size_t kTrapNameOffset = 1;
  static constexpr std::size_t kTrapEffectOffset = 27;
  static constexpr std::size_t kTrapLowOffset = 28;
  static constexpr std::size_t kTrapHighOffset = 30;
  static constexpr std::size_t kTrapText1Offset = 32;
  static constexpr std::size_t kTrapText2Offset = 111;
  static constexpr std::size_t kTrapText3Offset = 190;

  std::uint8_t TrapNo = 0;  // informational
  PString<25> TrapName;
  std::uint8_t TrapEffect = ' ';  // 'H', 'C', 'M', 'L' or 'X'
  std::uint16_t TrapLow = 0;      // exclusive lower bound of the amount
  std::uint16_t TrapHigh = 0;     // inclusive upper bound
  PString<78> TrapText1;
  PString<78> TrapText2;
  PString<78> TrapText3;
};

inline constexpr char kTrapFileName[] = "TRAP.DAT";
inline constexpr int kTrapCount = 20;

// The five trap effects: hit points, cash (a percentage), moves, a level down, the mist.
inline constexpr bool IsTrapEffect(std::uint8_t e) {
  return e == 'H' || e == 'C' || e == 'M' || e == 'L' || e == 'X';
}

// Field by field, little-endian; bytes past a string's length are written as zeros.
std::array<std::uint8_t, TrapRecord::kSize> EncodeTrap(const TrapRecord& rec);
// A length byte larger than its field is read as the field's capacity.
TrapRecord DecodeTrap(std::span<const std::uint8_t, TrapRecord::kSize> bytes);

}  // namespace morvek
