// DORINFO1.DEF and the local log-in: who the caller is and which port carries him.
#pragma once

#include <string>
#include <vector>

#include "door/door_state.h"
#include "text/text.h"

namespace morvek {

struct Game;

// The log-in data held in the lines of a drop file. Missing lines give empty texts and
// zeros; lines longer than their field are cut. A non-numeric value in lines 6, 10, 11 or
// 12 throws FileError (`path` names the file in it).
LoginData ParseDropFile(const std::vector<std::string>& lines, const std::string& path);

// Reads the drop file at `path` (a DOS path, found without regard to case) into g.term.login.
// False only when the file does not exist.
bool ReadDropFile(Game& g, const Text& path);

// Asks for the name on the local keyboard and fills g.term.login for a local session. False,
// after its message, when the name is empty.
bool LocalLogIn(Game& g);

// Logs the caller in: from the drop file with no argument, from the local keyboard with
// "/L" or "/l"; any other first argument prints the usage message. On success `comm` holds
// the settings for SetSessionInfo; false after the messages on the local screen.
bool LogIn(Game& g, CommSettings& comm);

}  // namespace morvek
