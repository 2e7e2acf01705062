// The field table shared by the two fighter records, MonsterRecord and GatekeeperRecord: the
// same fields in the same order, at offsets that differ only by the length of the name.
#pragma once

#include "db/record_codec.h"

namespace morvek::codec {

template <class R>
constexpr auto FighterFields() {
  return Table{
      Field{R::kNameOffset, &R::Name},
      Field{R::kOffenseOffset, &R::Offense},
      Field{R::kDefenseOffset, &R::Defense},
      Field{R::kHealthOffset, &R::Health},
      Field{R::kExperienceOffset, &R::Experience},
      Field{R::kCashOffset, &R::Cash},
      Field{R::kWeaponStrengthOffset, &R::WeaponStrength},
      Field{R::kArmourStrengthOffset, &R::ArmourStrength},
      Field{R::kAttackPhrase1Offset, &R::AttackPhrase1},
      Field{R::kAttackPhrase2Offset, &R::AttackPhrase2},
      Field{R::kAttackPhrase3Offset, &R::AttackPhrase3},
  };
}

}  // namespace morvek::codec
