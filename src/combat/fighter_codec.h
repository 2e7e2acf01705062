// The codec shared by the two fighter records, MonsterRecord and GatekeeperRecord: the same
// fields in the same order, at offsets that differ only by the length of the name.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "db/record_codec.h"

namespace morvek::codec {

// R supplies the size, the offsets and the fields, so one body serves both records. A field added
// here must be added to DecodeFighter at the same offset, or a record would not read back as it
// was written.
template <class R>
std::array<std::uint8_t, R::kSize> EncodeFighter(const R& rec) {
  // Zeroed first, so bytes that no Put call writes are 0 in the record.
  std::array<std::uint8_t, R::kSize> bytes{};
  std::span<std::uint8_t> out(bytes);
  PutString(out, R::kNameOffset, rec.Name);
  PutU16(out, R::kOffenseOffset, rec.Offense);
  PutU16(out, R::kDefenseOffset, rec.Defense);
  PutU16(out, R::kHealthOffset, rec.Health);
  PutU16(out, R::kExperienceOffset, rec.Experience);
  PutI32(out, R::kCashOffset, rec.Cash);
  PutU16(out, R::kWeaponStrengthOffset, rec.WeaponStrength);
  PutU16(out, R::kArmourStrengthOffset, rec.ArmourStrength);
  PutString(out, R::kAttackPhrase1Offset, rec.AttackPhrase1);
  PutString(out, R::kAttackPhrase2Offset, rec.AttackPhrase2);
  PutString(out, R::kAttackPhrase3Offset, rec.AttackPhrase3);
  return bytes;
}

// The fixed extent makes a buffer of another fixed size fail to compile.
template <class R>
R DecodeFighter(std::span<const std::uint8_t, R::kSize> bytes) {
  std::span<const std::uint8_t> in(bytes);
  R rec;
  // The capacity comes from the field's own type. A gatekeeper's PString<25> takes a length byte
  // and 25 characters, which is why his Offense starts at 26.
  rec.Name = GetString<decltype(rec.Name)::kCapacity>(in, R::kNameOffset);
  rec.Offense = GetU16(in, R::kOffenseOffset);
  rec.Defense = GetU16(in, R::kDefenseOffset);
  rec.Health = GetU16(in, R::kHealthOffset);
  rec.Experience = GetU16(in, R::kExperienceOffset);
  rec.Cash = GetI32(in, R::kCashOffset);
  rec.WeaponStrength = GetU16(in, R::kWeaponStrengthOffset);
  rec.ArmourStrength = GetU16(in, R::kArmourStrengthOffset);
  rec.AttackPhrase1 =
      GetString<decltype(rec.AttackPhrase1)::kCapacity>(in, R::kAttackPhrase1Offset);
  rec.AttackPhrase2 =
      GetString<decltype(rec.AttackPhrase2)::kCapacity>(in, R::kAttackPhrase2Offset);
  rec.AttackPhrase3 =
      GetString<decltype(rec.AttackPhrase3)::kCapacity>(in, R::kAttackPhrase3Offset);
  return rec;
}

}  // namespace morvek::codec
