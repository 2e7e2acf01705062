// Gatekeepers and level keys.
#pragma once

#include "db/player_record.h"

namespace morvek {

struct Game;

// The caller (`player` is Game::CurrentPlayer) stands on the key square of his level
// without its key: raises LastLevelKey, shows the key and refreshes the panel.
void PickUpKey(Game& g, PlayerRecord& player);
// The gatekeeper square's action: the fight, the stairs, or winning the game (which
// deletes the character, leaving CharacterName "BLANK").
void MeetGatekeeper(Game& g, PlayerRecord& player);

}  // namespace morvek
