// Sleeping players: finding a body on the caller's square and what follows.
#pragma once

#include "db/player_record.h"

namespace morvek {

struct Context;

// What P at the body's prompt does: the potion of the item menu (shops/items.h), handed in
// by whoever finds the body, so that combat/ needs nothing of shops/.
using PotionAction = void (*)(Context& g);

// The caller (CurrentPlayer) finds the sleeper lying on his square and may attack him, or
// first drink a potion (`drink_potion`); the sleeper's record is written back to players.db
// after a fight. A mark with no sleeper under it is cleared from both mazes without a word.
void FindBody(Context& g, PotionAction drink_potion);
// The fight of the caller (CurrentPlayer) against the sleeping `victim`, with the loot,
// the news and, when the victim is killed, his mail. Changes both records in memory only.
void AttackSleeper(Context& g, PlayerRecord& victim);

}  // namespace morvek
