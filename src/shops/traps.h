// Traps going off, traps spotted and traps found gone.
#pragma once

#include <cstdint>

#include "db/player_record.h"
#include "shops/trap_record.h"
#include "text/text.h"

namespace morvek {

struct Context;

// Trap number n (1-20) of TRAP.DAT, record n - 1 counted from 0. A missing file or record
// is a FileError.
TrapRecord LoadTrapRecord(Context& g, std::uint8_t n);
// The name of the trap the caller carries, empty when he carries none; a missing file or
// record is a FileError.
Text CarriedTrapName(Context& g);
// After a step onto a trap square of the level maze: may spring the trap or note it in the
// caller's copy. These three work on CurrentPlayer.
void StepOnTrap(Context& g);
// The trap under the caller goes off; it may kill him or drop him a level.
void SpringTrap(Context& g);
// The caller's copy still marks a trap that the level maze no longer holds.
void TrapGoneNotice(Context& g);

// The amount of a trap's effect for the draw `draw` (0 .. TrapHigh - TrapLow - 1):
// TrapLow + 1 + draw, raised to even for the effects on moves (a step costs two).
int TrapAmount(const TrapRecord& trap, int draw);
// Applies effect `effect` with amount v to the record and returns the result text. A cash
// trap takes at most all the cash; an effect letter outside H, C, M, L, X changes nothing
// and says so.
Text TrapEffectOn(PlayerRecord& player, std::uint8_t effect, int v);
// Shows trap t going off and applies its effect to `player` (a working copy). Bounds the
// wrong way round give TrapLow + 1, as equal bounds do.
void ApplyTrapEffect(Context& g, PlayerRecord& player, std::uint8_t t);

}  // namespace morvek
