// The character status screen (the inventory).
#pragma once

#include "db/player_record.h"

namespace morvek {

struct Game;

// Clears the screen and writes everything the record holds about the character; reads no
// key.
void ShowCharacterStatus(Game& g, const PlayerRecord& player);

}  // namespace morvek
