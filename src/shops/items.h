// Items in use: potions, traps and tents.
#pragma once

#include "db/player_record.h"

namespace morvek {

struct Game;

// The item menu of the level loop. True when the caller pitched his tent and leaves the
// castle for today. All of these work on Game::CurrentPlayer.
bool UseItemMenu(Game& g);
// Drinks a potion, healing 5 to 10 times the maze level less one (never above MaxHealth),
// or tells him he has none; ends with the pause over rows 18-23.
void DrinkPotion(Game& g);
// Places the carried trap on the caller's square, or springs or finds what lies there.
void SetTrap(Game& g);
// Pitches the tent on the caller's square; true when it went up and he is asleep.
bool PitchTentAndQuit(Game& g);
// Offered when a caller who cannot act any more, alive and with a tent, quits.
void OfferTent(Game& g);
// The refusal to sleep on an occupied square, with the level screen restored.
void RefuseSleep(Game& g);
// The caller steps onto a tent that he has not searched yet.
void FindTent(Game& g);

}  // namespace morvek
