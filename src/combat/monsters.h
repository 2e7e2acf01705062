// Monsters: the encounter chance of a step and the monster encounter itself.
#pragma once

#include "db/player_record.h"

namespace morvek {

struct Game;

// The encounter threshold of a maze level: a monster comes when it is at least
// Random(99) + 1.
int EncounterChance(int level);
// One monster encounter for the caller (`player` is Game::CurrentPlayer) at his square.
void MonsterEncounter(Game& g, PlayerRecord& player);

}  // namespace morvek
