// Whether a game directory's database is whole after many nodes have used it (or been killed
// in the middle of a save): every record file is whole records that decode, every character
// has his block of maze copies on a block boundary, no two characters share a BBS name, the
// text files end with whole lines, and ranking.ans is what players.db gives.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace morvek::soak {

struct CheckOptions {
  // Temporary files of a replace-by-rename left by a node that was killed before it renamed.
  bool allow_temporary_files = false;
  // ranking.ans must equal a fresh rebuild from players.db (true after an orderly exit).
  bool rankings_current = true;
  // Every character asleep in the castle (in use, alive, on a square where one can lie) has
  // his body or tent on his square of his level, and no body or tent lies where no
  // character is: true once every node has ended in order (no node killed mid-save).
  bool bodies_match_sleepers = false;
};

// Every fault found, one line each; empty when the database is whole. `game_dir` holds DB/,
// ANSI/ and LEVELS/ as morvek-install lays them out.
std::vector<std::string> CheckDatabase(const std::filesystem::path& game_dir,
                                       const CheckOptions& options = {});

// The BBS names ("FIRST LAST") of the in-use characters of players.db.
std::vector<std::string> CharacterOwners(const std::filesystem::path& game_dir);

}  // namespace morvek::soak
