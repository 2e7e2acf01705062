// The account file of callers who log in to the game (accounts.h): a name and a password
// hash per caller, the rules of a name in it, and the changes the sysop makes.
//
// The file holds one account a line, "name<TAB>hash<TAB>failures[<TAB>state]" ended by LF:
// the name as the drop file carries it, the password's crypt(3) hash (yescrypt), the number
// of wrong passwords given for that name since its last right one, and, for an account that
// may not play, "waiting" (for the sysop's approval) or "locked". Lines starting with '#'
// and empty lines are kept as they are. The file is found where its symbolic links lead; its
// lock ("<file>.lck") and the log-in's tally of sources ("<file>.tally", login_tally.h) lie
// beside it there.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "text/text.h"

namespace morvek {

// A name typed at the log-in, as the drop file takes it; accounts made before names were
// held to the player record's length may have as many.
inline constexpr std::size_t kAccountNameLength = 35;
// A new account's name: as many characters as the player record keeps of a caller's name,
// so that every account reaches a character of its own.
inline constexpr std::size_t kNewAccountNameLength = 25;
inline constexpr int kLogInTries = 3;
// The most wrong passwords the file counts (the width of its field).
inline constexpr int kMostFailures = 999999;

// A typed name as the drop file's user name takes it: blanks at both ends dropped and runs
// of blanks made one; 1 to 35 characters, none of them a control byte, DEL or 0xFF, and no
// '#' first (the file's comment lines start with it). nullopt, with `problem` set to the
// message for the caller, when it breaks a rule.
std::optional<Text> CleanAccountName(const Text& typed, Text& problem);

enum class AccountState { kPlays, kWaiting, kLocked };

struct Account {
  std::string name;
  std::string hash;
  int failures = 0;
  AccountState state = AccountState::kPlays;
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
  // An account other than `besides` whose name the player record would keep as it keeps
  // `name` (the first 25 characters, the case of a-z aside): the two would share one
  // character. Null when there is none.
  const Account* StoredAlike(std::string_view name, const Account* besides) const;
  std::string Format() const;
};

// Parses the file's bytes. A line that is neither a comment nor an account throws
// FileError naming `path` and the line, so that a damaged file is never rewritten.
AccountFile ParseAccounts(std::string_view bytes, const std::string& path);

// Seconds a caller waits before a password for an account with `failures` wrong ones since
// its last right one is checked: none for the first three, then doubling up to 30. The same
// rule holds for the wrong passwords from one address, whatever names they were given for.
int FailureDelaySeconds(int failures);

// Holds the lock of the account file at host path `path` (on "<path>.lck") until destroyed.
std::unique_ptr<RecordFile> LockAccounts(Files& files, const std::string& path);

// What the sysop does to an account (morvek-data accounts).
enum class AccountChange { kApprove, kLock, kDelete };
// Makes `change` to the account named `name` (the case of a-z aside) in the account file at
// `path`, under its lock, where its links lead. Approving lets a waiting or locked account
// play. Returns the account's name as the file has it; nullopt when the file holds no such
// account. A missing or damaged file is a FileError.
std::optional<std::string> ChangeAccount(Files& files, const std::string& path,
                                         std::string_view name, AccountChange change);

// The file at host path `path` parsed, or nullopt when it does not exist.
std::optional<AccountFile> ReadAccountFile(Files& files, const std::string& path);

}  // namespace morvek
