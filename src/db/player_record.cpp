/*
 * Translates player records to and from their 172-byte disk form, field by field at the offsets
 * the struct declares. The two functions are mirror images: a field added, moved or resized in one
 * must change the same way in the other, or records read back wrong. The read and write helpers
 * for players.db pass whole records through here, so the code above them works with structs and
 * not with bytes.
 */
#include "db/player_record.h"

#include "db/record_codec.h"

namespace morvek {

std::array<std::uint8_t, PlayerRecord::kSize> EncodePlayer(const PlayerRecord& rec) {
  using namespace codec;
  using R = PlayerRecord;
  // Starts from zeros, so a byte that no Put call sets is written as 0 instead of leftover memory.
  std::array<std::uint8_t, R::kSize> bytes{};
  std::span<std::uint8_t> out(bytes);
  PutU8(out, R::kSlotFreeOffset, rec.SlotFree);
  PutString(out, R::kUserNameOffset, rec.UserName);
  PutString(out, R::kCharacterNameOffset, rec.CharacterName);
  PutU8(out, R::kAliveOffset, rec.Alive);
  PutString(out, R::kLastDatePlayedOffset, rec.LastDatePlayed);
  PutString(out, R::kLastTimePlayedOffset, rec.LastTimePlayed);
  PutU8(out, R::kCharacterClassOffset, rec.CharacterClass);
  PutU8(out, R::kCharacterLevelOffset, rec.CharacterLevel);
  PutU8(out, R::kMazeLevelOffset, rec.MazeLevel);
  PutU8(out, R::kGatekeepersKilledOffset, rec.GatekeepersKilled);
  PutU8(out, R::kLastLevelKeyOffset, rec.LastLevelKey);
  PutU8(out, R::kMazeXOffset, rec.MazeX);
  PutU8(out, R::kMazeYOffset, rec.MazeY);
  PutU16(out, R::kOffenseOffset, rec.Offense);
  PutU16(out, R::kDefenseOffset, rec.Defense);
  PutU16(out, R::kWisdomOffset, rec.Wisdom);
  // Health and its maximum go through the signed helpers, unlike the scores around them, so a
  // health of -5 keeps its sign on the way to disk and back.
  PutI16(out, R::kHealthOffset, rec.Health);
  PutI16(out, R::kMaxHealthOffset, rec.MaxHealth);
  PutU16(out, R::kExperienceOffset, rec.Experience);
  PutU8(out, R::kFindPercentOffset, rec.FindPercent);
  // Cash takes four bytes, 84 to 87, which is why the next field starts at 88.
  PutI32(out, R::kCashOffset, rec.Cash);
  PutU16(out, R::kMovesLeftOffset, rec.MovesLeft);
  PutU16(out, R::kWeaponStrengthOffset, rec.WeaponStrength);
  PutU16(out, R::kArmourStrengthOffset, rec.ArmourStrength);
  PutU8(out, R::kPotionsOffset, rec.Potions);
  PutU8(out, R::kHasTentOffset, rec.HasTent);
  PutU8(out, R::kMovesBonusOffset, rec.MovesBonus);
  PutU8(out, R::kTrapNumberOffset, rec.TrapNumber);
  PutString(out, R::kBargainsUsedOffset, rec.BargainsUsed);
  PutString(out, R::kAttackPhrase1Offset, rec.AttackPhrase1);
  PutString(out, R::kAttackPhrase2Offset, rec.AttackPhrase2);
  PutString(out, R::kAttackPhrase3Offset, rec.AttackPhrase3);
  return bytes;
}

// The fixed-extent span makes the size part of the type, so passing an array of another size does
// not compile. Values are taken as stored, with no range check, so a caller that uses MazeX and
// MazeY as grid coordinates has to test them itself.
PlayerRecord DecodePlayer(std::span<const std::uint8_t, PlayerRecord::kSize> bytes) {
  using namespace codec;
  using R = PlayerRecord;
  std::span<const std::uint8_t> in(bytes);
  R rec;
  rec.SlotFree = GetU8(in, R::kSlotFreeOffset);
  // The template argument repeats the capacity of the field's PString, and both must fit the space
  // in the layout: 25 here, with 26 bytes up to the next offset.
  rec.UserName = GetString<25>(in, R::kUserNameOffset);
  rec.CharacterName = GetString<20>(in, R::kCharacterNameOffset);
  rec.Alive = GetU8(in, R::kAliveOffset);
  rec.LastDatePlayed = GetString<8>(in, R::kLastDatePlayedOffset);
  rec.LastTimePlayed = GetString<5>(in, R::kLastTimePlayedOffset);
  rec.CharacterClass = GetU8(in, R::kCharacterClassOffset);
  rec.CharacterLevel = GetU8(in, R::kCharacterLevelOffset);
  rec.MazeLevel = GetU8(in, R::kMazeLevelOffset);
  rec.GatekeepersKilled = GetU8(in, R::kGatekeepersKilledOffset);
  rec.LastLevelKey = GetU8(in, R::kLastLevelKeyOffset);
  rec.MazeX = GetU8(in, R::kMazeXOffset);
  rec.MazeY = GetU8(in, R::kMazeYOffset);
  rec.Offense = GetU16(in, R::kOffenseOffset);
  rec.Defense = GetU16(in, R::kDefenseOffset);
  rec.Wisdom = GetU16(in, R::kWisdomOffset);
  rec.Health = GetI16(in, R::kHealthOffset);
  rec.MaxHealth = GetI16(in, R::kMaxHealthOffset);
  rec.Experience = GetU16(in, R::kExperienceOffset);
  rec.FindPercent = GetU8(in, R::kFindPercentOffset);
  rec.Cash = GetI32(in, R::kCashOffset);
  rec.MovesLeft = GetU16(in, R::kMovesLeftOffset);
  rec.WeaponStrength = GetU16(in, R::kWeaponStrengthOffset);
  rec.ArmourStrength = GetU16(in, R::kArmourStrengthOffset);
  rec.Potions = GetU8(in, R::kPotionsOffset);
  rec.HasTent = GetU8(in, R::kHasTentOffset);
  rec.MovesBonus = GetU8(in, R::kMovesBonusOffset);
  rec.TrapNumber = GetU8(in, R::kTrapNumberOffset);
  rec.BargainsUsed = GetString<25>(in, R::kBargainsUsedOffset);
  rec.AttackPhrase1 = GetString<15>(in, R::kAttackPhrase1Offset);
  rec.AttackPhrase2 = GetString<15>(in, R::kAttackPhrase2Offset);
  rec.AttackPhrase3 = GetString<15>(in, R::kAttackPhrase3Offset);
  return rec;
}

}  // namespace morvek
