// ConfigRecord: MORVEK.CFG, one 371-byte record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "text/text.h"

namespace morvek {

struct ConfigRecord {
  // The last offset plus its field: 365 + 6 = 371. It must grow with any field added at the end.
  static constexpr std::size_t kSize = 371;
  // Each offset is the previous one plus that field's stored size, with no padding between. A
  // PString<N> takes N + 1 bytes, so CastleName fills 0 to 25 and the next field starts at 26; the
  // two-byte StartingCash at 53 puts MovesPerDay at 55. Changing one width moves every later
  // offset.
  static constexpr std::size_t kCastleNameOffset = 0;
  static constexpr std::size_t kReserved1Offset = 26;
  static constexpr std::size_t kSysopNameOffset = 27;
  static constexpr std::size_t kStartingCashOffset = 53;
  static constexpr std::size_t kMovesPerDayOffset = 55;
  static constexpr std::size_t kDaysBeforePurgeOffset = 57;
  static constexpr std::size_t kTitleScreenCountOffset = 58;
  static constexpr std::size_t kAttackPhrase1Offset = 59;
  static constexpr std::size_t kAttackPhrase2Offset = 75;
  static constexpr std::size_t kAttackPhrase3Offset = 91;
  static constexpr std::size_t kDropfilePathOffset = 107;
  // DropfilePath before it takes 41 bytes: 107 + 41 = 148. LogFile itself takes 53, which puts
  // DatabasePath at 201.
  static constexpr std::size_t kLogFileOffset = 148;
  static constexpr std::size_t kDatabasePathOffset = 201;
  static constexpr std::size_t kAnsiPathOffset = 242;
  static constexpr std::size_t kLevelPathOffset = 283;
  static constexpr std::size_t kMonsterPathOffset = 324;
  static constexpr std::size_t kReserved2Offset = 365;

  // The members follow the order of the offsets, but the stored layout comes from the offsets, not
  // from how the compiler lays out this struct.
  PString<25> CastleName;
  std::uint8_t Reserved1 = 0;
  PString<25> SysopName;
  std::uint16_t StartingCash = 0;
  std::uint16_t MovesPerDay = 0;
  std::uint8_t DaysBeforePurge = 0;
  std::uint8_t TitleScreenCount = 0;
  PString<15> AttackPhrase1;
  PString<15> AttackPhrase2;
  PString<15> AttackPhrase3;
  PString<40> DropfilePath;
  PString<52> LogFile;
  PString<40> DatabasePath;
  PString<40> AnsiPath;
  PString<40> LevelPath;
  PString<40> MonsterPath;
  std::array<std::uint8_t, 6> Reserved2{};
};

// Field by field, little-endian; bytes past a string's length are written as zeros.
std::array<std::uint8_t, ConfigRecord::kSize> EncodeConfig(const ConfigRecord& config);
ConfigRecord DecodeConfig(std::span<const std::uint8_t, ConfigRecord::kSize> bytes);

// The record `setup` writes when it creates the file (the four data directories empty).
ConfigRecord DefaultConfig();

}  // namespace morvek
