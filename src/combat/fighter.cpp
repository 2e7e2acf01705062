/*
 * Copies monster, gatekeeper and player records into the one Fighter shape the rules work on. The
 * copy is detached from its record, so damage reaches a player's record only when TakeFightChanges
 * is called.
 */
#include "combat/fighter.h"

#include "combat/gate_record.h"
#include "combat/monster_record.h"
#include "db/player_record.h"

namespace morvek {
namespace {

// A monster and a gatekeeper are read from records of the same fields.
template <class Record>
Fighter FromFighterRecord(const Record& rec) {
  Fighter f;
  f.Name = rec.Name.text();
  f.Offense = rec.Offense;
  f.Defense = rec.Defense;
  f.Health = rec.Health;
  f.WeaponStrength = rec.WeaponStrength;
  f.ArmourStrength = rec.ArmourStrength;
  f.AttackPhrases = {rec.AttackPhrase1, rec.AttackPhrase2, rec.AttackPhrase3};
  f.Experience = rec.Experience;
  f.Cash = rec.Cash;
  // Alive, CharacterLevel and MazeLevel keep their defaults of 1, 0 and 0, as these records have
  // no such fields.
  return f;
}

}  // namespace

Fighter AsFighter(const MonsterRecord& rec) { return FromFighterRecord(rec); }

Fighter AsFighter(const GatekeeperRecord& rec) { return FromFighterRecord(rec); }

Fighter AsFighter(const PlayerRecord& rec) {
  Fighter f;
  f.Name = rec.CharacterName;
  f.Offense = rec.Offense;
  f.Defense = rec.Defense;
  f.Health = static_cast<std::uint16_t>(rec.Health);
  f.Alive = rec.Alive;
  f.WeaponStrength = rec.WeaponStrength;
  f.ArmourStrength = rec.ArmourStrength;
  f.AttackPhrases = {rec.AttackPhrase1, rec.AttackPhrase2, rec.AttackPhrase3};
  f.Experience = rec.Experience;
  f.Cash = rec.Cash;
  f.CharacterLevel = rec.CharacterLevel;
  f.MazeLevel = rec.MazeLevel;
  return f;
}

// Cash and Experience stay out of this: rewards are added straight to the record, and the
// fighter's older copies would overwrite them.
void TakeFightChanges(const Fighter& fighter, PlayerRecord& rec) {
  rec.Health = static_cast<std::int16_t>(fighter.Health);
  rec.Alive = fighter.Alive;
}

}  // namespace morvek
