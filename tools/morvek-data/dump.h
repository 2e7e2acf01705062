// `morvek-data dump`: any file of the game as readable text. Content files come out in the
// form of their sources (they compile back), the databases as records and drawn maps.
#pragma once

#include <optional>
#include <string>

namespace morvek::data {

// The text of the file at `path`, chosen by its name (case does not matter): castle.dat,
// LEVELn.DAT, GATE.DAT, weapon.dat, armour.dat, bargin.dat, vend.dat, barinfo.dat,
// store-k.dat, TRAP.DAT, run.txt, tentfind.txt, *.ans, players.db, mazes.db, playmaze.db,
// vending.db, MORVEK.CFG. nullopt with `error` set for an unknown or unreadable file.
std::optional<std::string> DumpFile(const std::string& path, std::string& error);

}  // namespace morvek::data
