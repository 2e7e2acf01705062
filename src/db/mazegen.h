// The maze generator: a randomised depth-first walk over the rooms of a level.
#pragma once

#include <array>

#include "db/database.h"
#include "db/maze_record.h"
#include "platform/random.h"
#include "text/text.h"

namespace morvek {

// A permutation of the letters N, E, S, W: four swaps of position i with a random
// position, i = 1 to 4, so not every order is equally likely.
std::array<char, 4> ShuffleDirections(Random& random);
// Fills the cells of `maze` with a new level (its name is left alone): every room open and
// reachable, the store at (38, 10), the gatekeeper on the room the walk reached deepest,
// the key and two vending machines on random empty rooms, the door (39, 10) open.
void GenerateMaze(Random& random, MazeRecord& maze);
// Names `maze`, generates it and appends it to mazes.db.
void BuildLevelMaze(const Database& db, Random& random, MazeRecord& maze, const Text& name);

}  // namespace morvek
