// The caller's visit to the castle: the daily rules, the command loop and the steps.
#pragma once

#include <cstdint>

#include "db/player_record.h"

namespace morvek {

struct Context;

// The visit of the caller (CurrentPlayer, as in all of these): news, new mail, the
// daily reset and the purge, then commands until he leaves; his body is then laid down on an
// empty square. Returns without that when the character has won and been deleted.
void PlayCastle(Context& g);
// One step for '2', '4', '6' or '8', and what the new square holds.
void TakeStep(Context& g, std::uint8_t key);
// The store, the vending machine or the gatekeeper of the caller's square.
void SquareAction(Context& g, bool can_move);
// Quitting while the caller can act: true when he may and will leave.
bool QuitInMaze(Context& g);
// The "OTHERS" menu: game stats and inventory.
void OthersMenu(Context& g, bool can_move);

}  // namespace morvek
