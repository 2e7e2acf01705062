// MonsterRecord: one 85-byte record of the monster files LEVEL1.DAT .. LEVEL9.DAT, LEVEL0.DAT.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "text/text.h"

namespace morvek {

struct MonsterRecord {
  static constexpr std::size_t kSize = 85;
  static constexpr std::size_t kNameOffset = 0;
  static constexpr std::size_t kOffenseOffset = 21;
  static constexpr std::size_t kDefenseOffset = 23;
  static constexpr std::size_t kHealthOffset = 25;
  static constexpr std::size_t kExperienceOffset = 27;
  static constexpr std::size_t kCashOffset = 29;
  static constexpr std::size_t kWeaponStrengthOffset = 33;
  static constexpr std::size_t kArmourStrengthOffset = 35;
  static constexpr std::size_t kAttackPhrase1Offset = 37;
  static constexpr std::size_t kAttackPhrase2Offset = 53;
  static constexpr std::size_t kAttackPhrase3Offset = 69;

  PString<20> Name;
  std::uint16_t Offense = 0;
  std::uint16_t Defense = 0;
  std::uint16_t Health = 0;      // hit points
  std::uint16_t Experience = 0;  // given to the player who kills it
  std::int32_t Cash = 0;         // coins given to the player who kills it
  std::uint16_t WeaponStrength = 0;
  std::uint16_t ArmourStrength = 0;
  PString<15> AttackPhrase1;
  PString<15> AttackPhrase2;
  PString<15> AttackPhrase3;
};

// Only the first twenty records of a monster file are ever drawn; a file holds at least that.
inline constexpr int kMonstersPerLevel = 20;

// "LEVEL" + the last digit of the level + ".DAT": LEVEL1.DAT .. LEVEL9.DAT, LEVEL0.DAT for 10.
std::string MonsterFileName(int level);

// Field by field, little-endian; bytes past a string's length are written as zeros.
std::array<std::uint8_t, MonsterRecord::kSize> EncodeMonster(const MonsterRecord& rec);
// A length byte larger than its field is read as the field's capacity.
MonsterRecord DecodeMonster(std::span<const std::uint8_t, MonsterRecord::kSize> bytes);

}  // namespace morvek
