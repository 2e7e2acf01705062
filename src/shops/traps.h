// Traps going off, traps spotted and traps found gone.
#pragma once

#include <cstdint>

#include "db/player_record.h"
#include "shops/trap_record.h"

namespace morvek {

struct Game;

// Trap number n of TRAP.DAT (record n - 1); a record left at "NONE" when the file has none.
TrapRecord LoadTrapRecord(Game& g, std::uint8_t n);
// After a step onto a trap square of the level maze: may spring the trap or note it in the
// caller's copy. `player` is Game::CurrentPlayer in all of these.
void StepOnTrap(Game& g, PlayerRecord& player);
// The trap under the caller goes off; it may kill him or drop him a level.
void SpringTrap(Game& g, PlayerRecord& player);
// The caller's copy still marks a trap that the level maze no longer holds.
void TrapGoneNotice(Game& g, PlayerRecord& player);

}  // namespace morvek
