// GatekeeperRecord: one 90-byte record of GATE.DAT, the gatekeeper of one level.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "text/text.h"

namespace morvek {

struct GatekeeperRecord {
  static constexpr std::size_t kSize = 90;
  static constexpr std::size_t kNameOffset = 0;
  static constexpr std::size_t kOffenseOffset = 26;
  static constexpr std::size_t kDefenseOffset = 28;
  static constexpr std::size_t kHealthOffset = 30;
  static constexpr std::size_t kExperienceOffset = 32;
  static constexpr std::size_t kCashOffset = 34;
  static constexpr std::size_t kWeaponStrengthOffset = 38;
  static constexpr std::size_t kArmourStrengthOffset = 40;
  static constexpr std::size_t kAttackPhrase1Offset = 42;
  static constexpr std::size_t kAttackPhrase2Offset = 58;
  static constexpr std::size_t kAttackPhrase3Offset = 74;

  PString<25> Name;
  std::uint16_t Offense = 0;
  std::uint16_t Defense = 0;
  std::uint16_t Health = 0;      // hit points
  std::uint16_t Experience = 0;  // given to the player who beats him
  std::int32_t Cash = 0;         // coins given to the player who beats him
  std::uint16_t WeaponStrength = 0;
  std::uint16_t ArmourStrength = 0;
  PString<15> AttackPhrase1;
  PString<15> AttackPhrase2;
  PString<15> AttackPhrase3;
};

inline constexpr char kGateFileName[] = "GATE.DAT";
// Record k (1-based) of GATE.DAT is the gatekeeper of level k.
inline constexpr int kGatekeeperCount = 10;

// The side-panel pictures of level 1-10: "gatek" / "key" + the level's last digit + ".ans"
// (gatek1.ans .. gatek9.ans, gatek0.ans for level 10).
std::string GatekeeperPictureName(int level);
std::string KeyPictureName(int level);

// Field by field, little-endian; bytes past a string's length are written as zeros.
std::array<std::uint8_t, GatekeeperRecord::kSize> EncodeGatekeeper(const GatekeeperRecord& rec);
// A length byte larger than its field is read as the field's capacity.
GatekeeperRecord DecodeGatekeeper(std::span<const std::uint8_t, GatekeeperRecord::kSize> bytes);

}  // namespace morvek
