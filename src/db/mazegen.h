// The maze generator: a randomised depth-first walk over the rooms of a level.
#pragma once

#include <array>

#include "db/maze_record.h"
#include "text/text.h"

namespace morvek {

class Files;
class Random;

// A permutation of the letters N, E, S, W: four swaps of position i with a random
// position, i = 1 to 4, so not every order is equally likely.
std::array<char, 4> ShuffleDirections(Random& random);
// Fills the cells of `maze` with a new level (its name is left alone): every room open and
// reachable, the store at (38, 10), the gatekeeper on the room the walk reached deepest, the
// key and two vending machines on random empty rooms, the door (39, 10) open.
void GenerateMaze(MazeRecord& maze, Random& random);
// Generates a level named `name` and appends it to the mazes.db in `database_path`.
void BuildLevelMaze(Files& files, const Text& database_path, Random& random, const Text& name);

}  // namespace morvek
