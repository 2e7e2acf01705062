// Items in use: potions, traps and tents.
#pragma once

#include "db/player_record.h"

namespace morvek {

struct Context;

// The item menu of the level loop. True when the caller pitched his tent and leaves the
// castle for today. All of these work on CurrentPlayer.
bool UseItemMenu(Context& g);
// Drinks a potion, healing 5 to 10 times the maze level less one (never above MaxHealth),
// or tells him he has none; ends with the pause over rows 18-23.
void DrinkPotion(Context& g);
// Places the carried trap on the caller's square, or springs or finds what lies there.
void SetTrap(Context& g);
// Pitches the tent on the caller's square; true when it went up and he is asleep.
bool PitchTentAndQuit(Context& g);
// Offered when a caller who cannot act any more, alive and with a tent, quits.
void OfferTent(Context& g);
// The refusal to sleep on an occupied square, with the level screen restored.
void RefuseSleep(Context& g);
// The caller steps onto a tent that he has not searched yet.
void FindTent(Context& g);

}  // namespace morvek
