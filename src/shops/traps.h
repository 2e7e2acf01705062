// Traps going off, traps spotted and traps found gone.
#pragma once

#include "db/player_record.h"

namespace morvek {

struct Game;

// After a step onto a trap square of the level maze: may spring the trap or note it in the
// caller's copy. `player` is Game::CurrentPlayer in all of these.
void StepOnTrap(Game& g, PlayerRecord& player);
// The trap under the caller goes off; it may kill him or drop him a level.
void SpringTrap(Game& g, PlayerRecord& player);
// The caller's copy still marks a trap that the level maze no longer holds.
void TrapGoneNotice(Game& g, PlayerRecord& player);

}  // namespace morvek
