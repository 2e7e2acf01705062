// DORINFO1.DEF and the local log-in: who the caller is and which port carries him.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/door_state.h"
#include "text/text.h"

namespace morvek {

struct Game;

// The log-in data held in the lines of a drop file. Missing lines give empty texts and
// zeros; lines longer than their field are cut. A non-numeric value in lines 6, 10, 11 or
// 12 throws FileError (`path` names the file in it).
LoginData ParseDropFile(const std::vector<std::string>& lines, const std::string& path);

// DORINFO1.DEF as the door starter writes it for the game, from what a BBS's drop file or
// the starter's options say of the caller. The defaults are those of a caller whom nothing
// describes further.
struct DorinfoFields {
  std::string bbs = "the BBS";
  std::string sysop = "Sysop";  // the whole name, split into lines 2 and 3 on writing
  unsigned port = 1;            // the digit of COMn
  std::uint32_t speed = 38400;  // bits per second
  std::string caller;           // the whole name, split into lines 7 and 8 on writing
  std::string location;
  bool ansi = true;
  std::uint32_t security = 10;
  std::string minutes = "60";  // written as given (the starter's --minutes is digits)
};

// The twelve CR LF lines of DORINFO1.DEF. Texts lose their control bytes and their
// leading and trailing blanks; each name is split at its first blank into first and last.
std::string EncodeDorinfo(const DorinfoFields& fields);

// True when the caller's name is more than control bytes and blanks.
bool NamesCaller(const DorinfoFields& fields);

// The drop files a BBS writes for a door.
enum class BbsDropFile { kDorinfo, kDoor32, kDoorSys };

// The kind of drop file that a file name (no directory) shows, in any case: DORINFOn.DEF,
// DOOR32.SYS or DOOR.SYS; nullopt for any other name.
std::optional<BbsDropFile> BbsDropFileKind(std::string_view file_name);

// The lines of a BBS's drop file: each ends at LF, and one CR before the LF is dropped.
std::vector<std::string> BbsDropFileLines(std::string_view bytes);

// Fills `fields` from the lines of a BBS's drop file of `kind`, leaving what the file does
// not give as it is. BBSes fill these files loosely, so nothing here is an error: a number
// is the digits a line starts with (after blanks), capped at its field's width, and a line
// that starts with none gives the field's default.
void ReadBbsDropFile(BbsDropFile kind, const std::vector<std::string>& lines,
                     DorinfoFields& fields);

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

// Writes the name of a caller whom the game itself logged in (its log-in, a linked BBS's
// rlogin) on lines 7 and 8 of the node's DORINFO1.DEF, first name and the rest, as a BBS
// would have written it.
void PutNameInDropFile(Game& g, const Text& name);

}  // namespace morvek
