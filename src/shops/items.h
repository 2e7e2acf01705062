// Items in use: potions, traps and tents.
#pragma once

#include "db/player_record.h"

namespace morvek {

struct Game;

// The item menu of the level loop. True when the caller pitched his tent and leaves the
// castle for today. `player` is Game::CurrentPlayer in all of these.
bool UseItemMenu(Game& g, PlayerRecord& player);
// Offered when a caller who cannot act any more, alive and with a tent, quits.
void OfferTent(Game& g, PlayerRecord& player);
// The refusal to sleep on an occupied square, with the level screen restored.
void RefuseSleep(Game& g, PlayerRecord& player);
// The caller steps onto a tent that he has not searched yet.
void FindTent(Game& g, PlayerRecord& player);

}  // namespace morvek
