// Monsters: the encounter chance of a step and the monster encounter itself.
#pragma once

#include "combat/monster_record.h"

namespace morvek {

struct Context;
class Random;

// Draws one of the twenty monsters of `level` (1-10) from its file in MonsterPath. A missing
// file or record is a FileError.
MonsterRecord LoadMonster(Context& g, int level);
// The encounter threshold of a maze level: a monster comes when it is at least
// Random(99) + 1.
int EncounterChance(int level);
// The roll of one step on `level`: true when a monster comes. It takes one number from
// `random`.
bool MonsterComes(Random& random, int level);
// One monster encounter for the caller (CurrentPlayer) at his square.
void MonsterEncounter(Context& g);

}  // namespace morvek
