// The player rankings: every character, best first by experience, written as the ANSI screen
// file ranking.ans in the ANSI directory.
#pragma once

#include <cstdint>
#include <vector>

#include "text/text.h"

namespace morvek {

class Files;
struct ConfigRecord;
struct Context;

struct RankingEntry {
  std::uint8_t character_class = 'W';
  Text name;
  std::uint8_t level = 1;
  std::uint8_t maze = 1;
  Text status;  // "ALIVE" or "DEAD"
  std::uint16_t experience = 0;
};

// The in-use records of the players.db in `database_path` in file order.
std::vector<RankingEntry> ReadRankingEntries(Files& files, const Text& database_path);
// Highest experience first, by a selection sort whose order among equals is part of the
// table: each position i in turn swaps places with the first entry of greatest experience
// from i on, which can move an entry behind its equals.
void SortRankings(std::vector<RankingEntry>& entries);
// Rebuilds AnsiPath + "ranking.ans" from players.db (in DatabasePath) and castle.dat (in
// LevelPath), replacing the file whole. Needs only the files and the configuration, so that a
// check of the database can rebuild the rankings without a session.
void BuildRankings(Files& files, const ConfigRecord& config);
// BuildRankings with the game's files and configuration.
void BuildRankings(Context& g);

}  // namespace morvek
