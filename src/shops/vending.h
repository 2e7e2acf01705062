// The vending machines in the walls of a level.
#pragma once

#include "db/player_record.h"

namespace morvek {

struct Game;

// Runs the machine on the caller's square (`player` is Game::CurrentPlayer); `can_move` is
// the level loop's flag, passed on to the level screen's redraws.
void UseVendingMachine(Game& g, PlayerRecord& player, bool can_move);

}  // namespace morvek
