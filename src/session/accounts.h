// Callers' accounts for hosts without a BBS: the log-in over the caller's line that makes
// or checks an account (account_file.h) before the session starts, slowed for wrong
// passwords per name and per address (login_tally.h).
#pragma once

#include <string>

#include "session/account_file.h"

namespace morvek {

struct Game;

// The log-in of a caller on a host without a BBS, over the open port: the caller gives a
// name and a password (a new name makes an account once its password is typed twice) and
// the log-in data and the drop file take that name. The door settings (g.door_settings)
// say which addresses are trusted, how many accounts an address may make and whether a new
// one waits for the sysop. False when the call is to end: three failed tries, an account
// that may not play yet, or no usable account file (after a message to the caller and the
// sysop).
bool CallerLogIn(Game& g, const std::string& accounts_path);

}  // namespace morvek
