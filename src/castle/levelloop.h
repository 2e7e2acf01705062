// The caller's visit to the castle: the daily rules, the command loop and the steps.
#pragma once

#include <cstdint>

#include "db/player_record.h"

namespace morvek {

struct Game;

// The visit of the caller (Game::CurrentPlayer, as in all of these): news, new mail, the
// daily reset and the purge, then commands until he leaves; his body is then laid down on an
// empty square. Returns without that when the character has won and been deleted.
void PlayCastle(Game& g);
// One step for '2', '4', '6' or '8', and what the new square holds.
void TakeStep(Game& g, std::uint8_t key);
// The store, the vending machine or the gatekeeper of the caller's square.
void SquareAction(Game& g, bool can_move);
// Quitting while the caller can act: true when he may and will leave.
bool QuitInMaze(Game& g);
// The "OTHERS" menu: game stats and inventory.
void OthersMenu(Game& g, bool can_move);

}  // namespace morvek
