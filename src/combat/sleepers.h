// Sleeping players: finding a body on the caller's square and what follows.
#pragma once

#include "db/player_record.h"

namespace morvek {

struct Game;

// The caller (`player` is Game::CurrentPlayer) finds the sleeper lying on his square.
void FindBody(Game& g, PlayerRecord& player);

}  // namespace morvek
