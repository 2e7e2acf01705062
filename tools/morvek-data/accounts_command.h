// morvek-data accounts: the sysop's view of the accounts of callers who log in to the game
// (morvek-door --login), and the approving, locking and deleting of one.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace morvek::data {

// `args` after "accounts": a game directory (its file "accounts") or an account file, then
// nothing or "list", or "approve", "lock" or "delete" and a name. Writes what it found or
// did to `out` and faults to `err`; returns the exit status (2 for a wrong command line).
// Run as root on a file that another account owns, it works as that account, so that what
// it writes stays the door's and no link that account made leads root's writes astray.
int RunAccountsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace morvek::data
