// The general store on the entry square of every level.
#pragma once

#include "db/player_record.h"

namespace morvek {

struct Game;

// Runs the store for the caller (`player` is Game::CurrentPlayer); returns when he leaves,
// with the level screen's panel, command bar and prompt restored.
void EnterGeneralStore(Game& g, PlayerRecord& player);

}  // namespace morvek
