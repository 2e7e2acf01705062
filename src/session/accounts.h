// Callers' accounts for hosts without a BBS: a name and a password hash per caller, kept in
// a text file of the game directory, and the log-in over the caller's line that makes or
// checks one before the session starts.
//
// The file holds one account a line, "name<TAB>hash<TAB>failures" ended by LF: the name as
// the drop file carries it, the password's crypt(3) hash (yescrypt), and the number of wrong
// passwords given for that name since its last right one. Lines starting with '#' and empty
// lines are kept as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace morvek {

struct Game;

inline constexpr std::size_t kAccountNameLength = 35;
inline constexpr int kLogInTries = 3;

// A typed name as the drop file's user name takes it: blanks at both ends dropped and runs
// of blanks made one; 1 to 35 characters, none of them a control byte, DEL or 0xFF.
// nullopt, with `problem` set to the message for the caller, when it breaks a rule.
std::optional<Text> CleanAccountName(const Text& typed, Text& problem);

struct Account {
  std::string name;
  std::string hash;
  int failures = 0;
};

struct AccountFile {
  // Every line in order; `account` is set for the lines that hold one.
  struct Line {
    std::string text;
    std::optional<Account> account;
  };
  std::vector<Line> lines;

  // The account whose name equals `name` without regard to the case of a-z, or null.
  Account* Find(std::string_view name);
  std::string Format() const;
};

// Parses the file's bytes. A line that is neither a comment nor an account throws
// FileError naming `path` and the line, so that a damaged file is never rewritten.
AccountFile ParseAccounts(std::string_view bytes, const std::string& path);

// Seconds a caller waits before a password for an account with `failures` wrong ones since
// its last right one is checked: none for the first three, then doubling up to 30.
int FailureDelaySeconds(int failures);

// The log-in of a caller on a host without a BBS, over the open port: the caller gives a
// name and a password (a new name makes an account once its password is typed twice) and
// the log-in data and the drop file take that name. False when the call is to end: three
// failed tries, or no usable account file (after a message to the caller and the sysop).
bool CallerLogIn(Game& g, const std::string& accounts_path);

}  // namespace morvek
