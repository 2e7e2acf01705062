// The caller's visit to the castle: the daily rules, the command loop and the steps.
#pragma once

#include <cstdint>
#include <optional>

#include "db/player_record.h"
#include "door/keys.h"

namespace morvek {

struct Context;

// The visit of the caller (CurrentPlayer, as in all of these): news, new mail, the
// daily reset and the purge, then commands until he leaves; his body is then laid down on an
// empty square. Returns without that when the character has won and been deleted.
void PlayCastle(Context& g);
// The four ways a step goes on the map: north is up.
enum class Step { kNorth, kSouth, kWest, kEast };
// The step a key of the level prompt takes: the number-pad digits 8, 2, 4 and 6, and the
// cursor keys that stand for them; none for any other key.
std::optional<Step> StepOf(Key key);

// One step, and what the new square holds.
void TakeStep(Context& g, Step step);
// The store, the vending machine or the gatekeeper of the caller's square.
void SquareAction(Context& g, bool can_move);
// Quitting while the caller can act: true when he may and will leave.
bool QuitInMaze(Context& g);
// The "OTHERS" menu: game stats and inventory.
void OthersMenu(Context& g, bool can_move);

}  // namespace morvek
