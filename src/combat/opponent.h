// The fighter a monster or gatekeeper record stands for, as the fight reads him.
#pragma once

#include <cstdint>

#include "db/player_record.h"

namespace morvek {

// A player record holding a monster's or a gatekeeper's name, strengths, reward and attack
// phrases, everything else zero. `Record` is MonsterRecord or GatekeeperRecord.
template <class Record>
PlayerRecord OpponentFromRecord(const Record& rec) {
  PlayerRecord opponent{};
  opponent.CharacterName = rec.Name.text();
  opponent.Offense = rec.Offense;
  opponent.Defense = rec.Defense;
  opponent.Health = static_cast<std::int16_t>(rec.Health);
  opponent.Experience = rec.Experience;
  opponent.Cash = rec.Cash;
  opponent.WeaponStrength = rec.WeaponStrength;
  opponent.ArmourStrength = rec.ArmourStrength;
  opponent.AttackPhrase1 = rec.AttackPhrase1.text();
  opponent.AttackPhrase2 = rec.AttackPhrase2.text();
  opponent.AttackPhrase3 = rec.AttackPhrase3.text();
  return opponent;
}

}  // namespace morvek
