// Gatekeepers and level keys.
#pragma once

#include "combat/gate_record.h"

namespace morvek {

struct Context;

// The caller (CurrentPlayer, as in all of these) stands on the key square of his level
// without its key: raises LastLevelKey, shows the key and refreshes the panel.
void PickUpKey(Context& g);
// Record `level` (1-10) of GATE.DAT. A missing file or record is a FileError.
GatekeeperRecord LoadGatekeeper(Context& g, int level);
// The gatekeeper square's action: the fight, the stairs, or winning the game (which
// deletes the character, leaving CharacterName "BLANK").
void MeetGatekeeper(Context& g);
// The climb from the caller's level to the next: both levels saved, the character grown and
// healed the first time he reaches the new level, then the new level drawn.
void Ascend(Context& g);
// The caller has beaten the last level: the winner's screen and news, and his record and
// maze block freed (CharacterName becomes "BLANK").
void WinGame(Context& g);

}  // namespace morvek
