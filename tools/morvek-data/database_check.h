// The game's database files seen from outside the game: a file that is not whole records
// (or, for the maze copies, whole blocks) is reported, and the repair cuts such a torn tail
// off after saving a copy of the file as it was.
#pragma once

#include <string>
#include <vector>

#include "content_set.h"

namespace morvek::data {

// Adds a fault for each database file of the game directory `game_dir` (the DatabasePath of
// its MORVEK.CFG) that holds a torn record or block at its end. A directory without
// MORVEK.CFG, or a file that is not there, is left alone.
void CheckDatabase(const std::string& game_dir, Faults& faults);

// Cuts the torn tail off each such file, under the file's lock so that running nodes wait,
// after copying the file as it was to "<name>.torn" (".torn2", ... when taken). `done` gets
// one line per file cut; a file that cannot be repaired is a fault, and nothing is cut.
Faults RepairDatabase(const std::string& game_dir, std::vector<std::string>& done);

}  // namespace morvek::data
