// morvek-data bbs: the sysop's list of the BBSes whose callers link to the game over rlogin
// (the game directory's file "bbses", platform/linked_bbses.h): shows it, and adds, changes
// or removes one BBS's line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace morvek::data {

// `args` after "bbs": a game directory (its file "bbses") or the file itself, then nothing
// or "list", "add TAG ADDRESSES NODES" (a BBS already listed gets the new line in the place
// of its old one) or "remove TAG". A damaged file or a bad line changes nothing. The file
// is written whole beside itself and renamed into place, with its owner and mode. Writes
// what it found or did to `out` and faults to `err`; returns the exit status (2 for a wrong
// command line).
int RunBbsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace morvek::data
