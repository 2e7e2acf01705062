// Gatekeepers and level keys.
#pragma once

#include "db/player_record.h"

namespace morvek {

struct Game;

// The caller (Game::CurrentPlayer, as in all of these) stands on the key square of his level
// without its key: raises LastLevelKey, shows the key and refreshes the panel.
void PickUpKey(Game& g);
// Record `level` (1-10) of GATE.DAT into `opponent`, a fresh record: the whole name in
// UserName, the name cut to 20 in CharacterName, the numbers and attack phrases. A missing
// file or record is a FileError.
void LoadGatekeeper(Game& g, int level, PlayerRecord& opponent);
// The gatekeeper square's action: the fight, the stairs, or winning the game (which
// deletes the character, leaving CharacterName "BLANK").
void MeetGatekeeper(Game& g);
// The climb from the caller's level to the next: both levels saved, the character grown and
// healed the first time he reaches the new level, then the new level drawn.
void Ascend(Game& g);
// The caller has beaten the last level: the winner's screen and news, and his record and
// maze block freed (CharacterName becomes "BLANK").
void WinGame(Game& g);

}  // namespace morvek
