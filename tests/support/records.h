// Records for tests, and the bytes of the files that hold them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/maze_record.h"
#include "db/player_record.h"

namespace morvek::testing {

// The character `character` of BBS user `user`, last played on `date` at 10:00 (the fake
// clock's day unless told).
PlayerRecord Player(std::string_view user, std::string_view character,
                    std::string_view date = "07/03/96");
// A free slot, as a purge or a deletion leaves one.
PlayerRecord FreeSlot(std::string_view date = "07/03/96");
// players.db holding `records` in this order.
std::string PlayerFile(const std::vector<PlayerRecord>& records);

// castle.dat naming the levels "Level 1" to "Level 10".
std::string LevelNamesFile();

// A player's block of maze copies in playmaze.db (one for each level), his name `owner` in
// each and a trap he knows of (9) at (2, 2).
std::string MazeBlock(std::string_view owner);

}  // namespace morvek::testing
