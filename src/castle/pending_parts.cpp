// Temporary bodies of the operations that the level loop calls into subsystems still being
// written. Each body leaves this file when its own subsystem implements it.
#include "combat/gatekeeper.h"
#include "combat/monsters.h"
#include "combat/sleepers.h"
#include "shops/items.h"
#include "shops/store.h"
#include "shops/traps.h"
#include "shops/vending.h"

namespace morvek {

// No monster comes until the monsters land.
int EncounterChance(int level) { return 0; }
// Replaced when the monsters land.
void MonsterEncounter(Game& g, PlayerRecord& player) {}
// Replaced when the sleeping players land.
void FindBody(Game& g, PlayerRecord& player) {}
// Takes the key without a word until the gatekeepers land (the level loop calls this
// again and again while the key is not taken).
void PickUpKey(Game& g, PlayerRecord& player) { player.LastLevelKey = player.MazeLevel; }
// Replaced when the gatekeepers land.
void MeetGatekeeper(Game& g, PlayerRecord& player) {}

}  // namespace morvek
