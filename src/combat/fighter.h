// Fighter: one side of a fight, as the fight's rules read and change it, built from a monster's,
// a gatekeeper's or a player's record.
#pragma once

#include <array>
#include <cstdint>

#include "text/text.h"

namespace morvek {

struct GatekeeperRecord;
struct MonsterRecord;
struct PlayerRecord;

struct Fighter {
  // As the fight text and the news name him: a gatekeeper's name is cut to 20 characters.
  PString<20> Name;
  std::uint16_t Offense = 0;
  std::uint16_t Defense = 0;
  // Hit points, compared and lowered without sign; a blow never takes them below 0.
  std::uint16_t Health = 0;
  // 1 while he may go on; a run that costs him his last hit points makes it 0.
  std::uint8_t Alive = 1;
  // Carried, but no rule of the fight reads them.
  std::uint16_t WeaponStrength = 0;
  std::uint16_t ArmourStrength = 0;
  // What he is said to do to the player when his blow lands ("You are <phrase> by ...").
  std::array<PString<15>, 3> AttackPhrases;
  // What beating a monster or a gatekeeper pays; a player's own experience and cash.
  std::uint16_t Experience = 0;
  std::int32_t Cash = 0;
  // What running away reads of the runner: his character level and the level of the maze he
  // is on (0 for a monster or a gatekeeper, who never runs).
  std::uint8_t CharacterLevel = 0;
  std::uint8_t MazeLevel = 0;
};

Fighter AsFighter(const MonsterRecord& rec);
Fighter AsFighter(const GatekeeperRecord& rec);
// The player at his own numbers (a sleeper fights at full strength only once his Health has
// been raised in his record).
Fighter AsFighter(const PlayerRecord& rec);

// What a fight changes of a player goes back into his record: his hit points and whether he
// is alive.
void TakeFightChanges(const Fighter& fighter, PlayerRecord& rec);

}  // namespace morvek
