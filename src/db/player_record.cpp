/*
 * Converts a player record to and from its fixed-size bytes in players.db. Both directions run
 * from the one table in FieldsOf, so a field added there is written and read alike.
 */
#include "db/player_record.h"

#include "db/record_codec.h"

namespace morvek {

// The codec finds this through the namespace of PlayerRecord, so it has to stay in morvek and
// above the two functions that use it.
constexpr auto FieldsOf(std::type_identity<PlayerRecord>) {
  using R = PlayerRecord;
  using codec::Field;
  // Each offset must equal the previous one plus that field's width, from 0 up to kSize, or the
  // build stops. Two members of the same type swapped between entries still pass that check, but
  // their values would then be exchanged when existing files are read.
  return codec::Table{
      Field{R::kSlotFreeOffset, &R::SlotFree},
      Field{R::kUserNameOffset, &R::UserName},
      Field{R::kCharacterNameOffset, &R::CharacterName},
      Field{R::kAliveOffset, &R::Alive},
      Field{R::kLastDatePlayedOffset, &R::LastDatePlayed},
      Field{R::kLastTimePlayedOffset, &R::LastTimePlayed},
      Field{R::kCharacterClassOffset, &R::CharacterClass},
      Field{R::kCharacterLevelOffset, &R::CharacterLevel},
      Field{R::kMazeLevelOffset, &R::MazeLevel},
      Field{R::kGatekeepersKilledOffset, &R::GatekeepersKilled},
      Field{R::kLastLevelKeyOffset, &R::LastLevelKey},
      Field{R::kMazeXOffset, &R::MazeX},
      Field{R::kMazeYOffset, &R::MazeY},
      Field{R::kOffenseOffset, &R::Offense},
      Field{R::kDefenseOffset, &R::Defense},
      Field{R::kWisdomOffset, &R::Wisdom},
      Field{R::kHealthOffset, &R::Health},
      Field{R::kMaxHealthOffset, &R::MaxHealth},
      Field{R::kExperienceOffset, &R::Experience},
      Field{R::kFindPercentOffset, &R::FindPercent},
      Field{R::kCashOffset, &R::Cash},
      Field{R::kMovesLeftOffset, &R::MovesLeft},
      Field{R::kWeaponStrengthOffset, &R::WeaponStrength},
      Field{R::kArmourStrengthOffset, &R::ArmourStrength},
      Field{R::kPotionsOffset, &R::Potions},
      Field{R::kHasTentOffset, &R::HasTent},
      Field{R::kMovesBonusOffset, &R::MovesBonus},
      Field{R::kTrapNumberOffset, &R::TrapNumber},
      Field{R::kBargainsUsedOffset, &R::BargainsUsed},
      Field{R::kAttackPhrase1Offset, &R::AttackPhrase1},
      Field{R::kAttackPhrase2Offset, &R::AttackPhrase2},
      Field{R::kAttackPhrase3Offset, &R::AttackPhrase3},
  };
}

std::array<std::uint8_t, PlayerRecord::kSize> EncodePlayer(const PlayerRecord& rec) {
  return codec::Encode(rec);
}

// Numbers are taken as stored, with no range check; only string lengths are clamped.
PlayerRecord DecodePlayer(std::span<const std::uint8_t, PlayerRecord::kSize> bytes) {
  return codec::Decode<PlayerRecord>(bytes);
}

}  // namespace morvek
