// The maze generator: a randomised depth-first walk over the rooms of a level.
#pragma once

#include <array>

#include "text/text.h"

namespace morvek {

struct Game;

// A permutation of the letters N, E, S, W: four swaps of position i with a random
// position, i = 1 to 4, so not every order is equally likely.
std::array<char, 4> ShuffleDirections(Game& g);
// Fills the cells of g.LevelMaze with a new level (its name is left alone): every room
// open and reachable, the store at (38, 10), the gatekeeper on the room the walk reached
// deepest, the key and two vending machines on random empty rooms, the door (39, 10) open.
void GenerateMaze(Game& g);
// Names g.LevelMaze, generates it and appends it to mazes.db.
void BuildLevelMaze(Game& g, const Text& name);

}  // namespace morvek
