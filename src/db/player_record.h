// PlayerRecord: one 172-byte record of players.db, also the combatant record of a fight.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "text/text.h"

namespace morvek {

// The offsets are the disk format and run without gaps, so each one after the first is the
// previous offset plus that field's width. Widening a field moves all later ones, and files
// already written would no longer decode correctly. The order of the data members does not matter
// to the file: encoding copies them one by one, so padding inside the struct never reaches it.
struct PlayerRecord {
  static constexpr std::size_t kSize = 172;
  static constexpr std::size_t kSlotFreeOffset = 0;
  static constexpr std::size_t kUserNameOffset = 1;
  // A string takes one byte more than its capacity: UserName holds 25 and starts at 1, so the next
  // field starts at 1 + 26 = 27.
  static constexpr std::size_t kCharacterNameOffset = 27;
  static constexpr std::size_t kAliveOffset = 48;
  static constexpr std::size_t kLastDatePlayedOffset = 49;
  static constexpr std::size_t kLastTimePlayedOffset = 58;
  static constexpr std::size_t kCharacterClassOffset = 64;
  static constexpr std::size_t kCharacterLevelOffset = 65;
  static constexpr std::size_t kMazeLevelOffset = 66;
  static constexpr std::size_t kGatekeepersKilledOffset = 67;
  static constexpr std::size_t kLastLevelKeyOffset = 68;
  static constexpr std::size_t kMazeXOffset = 69;
  static constexpr std::size_t kMazeYOffset = 70;
  static constexpr std::size_t kOffenseOffset = 71;
  static constexpr std::size_t kDefenseOffset = 73;
  static constexpr std::size_t kWisdomOffset = 75;
  static constexpr std::size_t kHealthOffset = 77;
  static constexpr std::size_t kMaxHealthOffset = 79;
  static constexpr std::size_t kExperienceOffset = 81;
  static constexpr std::size_t kFindPercentOffset = 83;
  static constexpr std::size_t kCashOffset = 84;
  static constexpr std::size_t kMovesLeftOffset = 88;
  static constexpr std::size_t kWeaponStrengthOffset = 90;
  static constexpr std::size_t kArmourStrengthOffset = 92;
  static constexpr std::size_t kPotionsOffset = 94;
  static constexpr std::size_t kHasTentOffset = 95;
  static constexpr std::size_t kMovesBonusOffset = 96;
  static constexpr std::size_t kTrapNumberOffset = 97;
  static constexpr std::size_t kBargainsUsedOffset = 98;
  static constexpr std::size_t kAttackPhrase1Offset = 124;
  static constexpr std::size_t kAttackPhrase2Offset = 140;
  // The last phrase takes 16 bytes and ends at 156 + 16 = 172, which is kSize; a field added after
  // it needs a larger kSize too.
  static constexpr std::size_t kAttackPhrase3Offset = 156;

  // Any nonzero value marks the record as reusable: lookups by name or square skip it, and a new
  // character may be written over it.
  std::uint8_t SlotFree = 0;
  PString<25> UserName;
  PString<20> CharacterName;
  std::uint8_t Alive = 1;
  PString<8> LastDatePlayed;
  PString<5> LastTimePlayed;
  std::uint8_t CharacterClass = 'W';
  std::uint8_t CharacterLevel = 1;
  std::uint8_t MazeLevel = 1;
  std::uint8_t GatekeepersKilled = 0;
  std::uint8_t LastLevelKey = 0;
  // The default position is the store's square, the same (38, 10) as kStoreX and kStoreY, so the
  // two places must be changed together.
  std::uint8_t MazeX = 38;
  std::uint8_t MazeY = 10;
  std::uint16_t Offense = 0;
  std::uint16_t Defense = 0;
  std::uint16_t Wisdom = 0;
  std::int16_t Health = 0;
  std::int16_t MaxHealth = 0;
  std::uint16_t Experience = 1;
  std::uint8_t FindPercent = 0;
  std::int32_t Cash = 0;
  std::uint16_t MovesLeft = 0;
  std::uint16_t WeaponStrength = 0;
  std::uint16_t ArmourStrength = 0;
  std::uint8_t Potions = 0;
  std::uint8_t HasTent = 0;
  std::uint8_t MovesBonus = 0;
  std::uint8_t TrapNumber = 0;
  PString<25> BargainsUsed;
  PString<15> AttackPhrase1;
  PString<15> AttackPhrase2;
  PString<15> AttackPhrase3;
};

std::array<std::uint8_t, PlayerRecord::kSize> EncodePlayer(const PlayerRecord& rec);
PlayerRecord DecodePlayer(std::span<const std::uint8_t, PlayerRecord::kSize> bytes);

}  // namespace morvek
