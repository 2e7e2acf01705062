/*
 * Logs a caller in by name and password against a text file of accounts that several nodes share.
 * CallerLogIn asks for a name, looks it up in a fresh read of the file and passes it to
 * CheckPassword or MakeAccount, whose Outcome decides how the loop goes on. Both change the file
 * through UpdateAccounts, which reads it again under a lock, since the earlier copy may be out of
 * date. ParseAccounts and AccountFile::Format are the two directions of one line format: name,
 * hash and failure count, separated by tabs, with comment and blank lines carried along.
 */
#include "session/accounts.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "db/players.h"
#include "door/clock.h"
#include "door/fossil.h"
#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "platform/files.h"
#include "platform/password.h"
#include "session/game.h"
#include "session/log.h"

namespace morvek {
namespace {

// Typed lines are read a little longer than their limit, so that an over-long one is
// refused with a message instead of being cut without a word.
constexpr int kNameInput = 60;
// The message in MakeAccount spells this number out, so the two must change together.
constexpr std::size_t kPasswordMin = 6;
constexpr int kPasswordInput = 64;
constexpr int kMaxDelaySeconds = 30;

// The name the log and the status bar carry until the caller has given his.
const Text kUnnamedCaller = "A caller at the log-in";

// Control bytes are refused, tab and line feed among them, so a name cannot break the
// tab-separated account line. Bytes 128 to 254 pass, which allows accented letters.
bool IsNameByte(std::uint8_t b) { return b >= 32 && b != 127 && b != 255; }

std::uint8_t Upper(char c) { return UpperKey(static_cast<std::uint8_t>(c)); }

bool SameName(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many bytes from b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

// Wipes a text that held a password.
void Forget(Text& t) {
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = 0;
  t = Text();
}

void Say(Game& g, const Text& line) { WriteRawLine(g.term, line); }

// Holds the account file's lock (on "<file>.lck") while it is read, changed and replaced,
// so that two nodes never lose each other's change.
std::unique_ptr<RecordFile> LockAccounts(Game& g, const std::string& path) {
  // The caller must keep the returned object through the whole read, change and write.
  auto lock = g.files().OpenRecords(path + ".lck", 1, Files::Mode::kCreate);
  lock->LockWhole();
  return lock;
}

std::optional<AccountFile> ReadAccounts(Game& g, const std::string& path) {
  const std::optional<std::string> bytes = g.files().ReadAll(path);
  if (!bytes) return std::nullopt;
  return ParseAccounts(*bytes, path);
}

// Reads the file under its lock, lets `change` alter it and writes it back when `change`
// says so. False when the file has gone meanwhile.
template <typename Change>
bool UpdateAccounts(Game& g, const std::string& path, Change change) {
  // Taken before the read and held until the return, so that no other node using this function can
  // write between the read and WriteAll.
  const auto lock = LockAccounts(g, path);
  std::optional<AccountFile> file = ReadAccounts(g, path);
  if (!file) return false;
  if (change(*file)) g.files().WriteAll(path, file->Format());
  // True does not mean that something was written, as `change` may have declined; MakeAccount
  // tells the two apart with its own flag.
  return true;
}

// Looks the name up again and raises the count now in the file, not the one read before the
// password was typed, so wrong passwords given on two nodes at once both count.
void RecordFailure(Game& g, const std::string& path, const std::string& name) {
  UpdateAccounts(g, path, [&](AccountFile& file) {
    Account* a = file.Find(name);
    if (a == nullptr) return false;
    ++a->failures;
    return true;
  });
}

void ClearFailures(Game& g, const std::string& path, const std::string& name) {
  UpdateAccounts(g, path, [&](AccountFile& file) {
    Account* a = file.Find(name);
    // A count that is already 0 needs no write, which spares the file a rewrite at an ordinary
    // log-in.
    if (a == nullptr || a->failures == 0) return false;
    a->failures = 0;
    return true;
  });
}

// Waits `seconds` with the line watched: a caller who hangs up meanwhile ends the call.
void WaitSeconds(Game& g, int seconds) {
  const Text start = ClockStamp(g.term);
  const auto over = [seconds](double minutes) { return minutes * 60.0 >= seconds; };
  // The time passed is worked out from the clock on every round, so an Idle that returns early
  // just leads to another round. The carrier is checked for remote callers only.
  while (!over(MinutesBetween(start, ClockStamp(g.term)))) {
    if (g.term.door.comm.RemoteMode && !CarrierPresent(g.term)) EndOnCarrierLoss(g, g.term.login.UserName);
    g.platform.Idle(WhenDue(g.platform.clock().Now(), start, seconds / 60.0, over),
                    g.term.port.get());
  }
}

// The caller's name on lines 7 and 8 of the node's DORINFO1.DEF, first name and the rest,
// as a BBS would have written it.
void PutNameInDropFile(Game& g, const Text& name) {
  const Text path = g.config.DropfilePath.text() + "DORINFO1.DEF";
  std::vector<std::string> lines = ReadTextLines(g.files(), path.view()).value_or(std::vector<std::string>{});
  // A missing or short file is filled up with empty lines, so that indexes 6 and 7 exist; the
  // other lines stay as they were.
  if (lines.size() < 12) lines.resize(12);
  const std::string full = name.str();
  const std::size_t space = full.find(' ');
  lines[6] = full.substr(0, space);
  lines[7] = space == std::string::npos ? std::string() : full.substr(space + 1);
  g.files().WriteAll(path.view(), JoinCrLf(lines));
}

enum class Outcome { kIn, kFailed, kAgain };

// An existing account: its password, after the wait its earlier failures have earned.
Outcome CheckPassword(Game& g, const std::string& path, const Account& account) {
  WriteRaw(g.term, "Password: ");
  Text password = ReadHiddenLine(g.term, kPasswordInput);
  WriteRawLine(g.term, {});
  const int delay = FailureDelaySeconds(account.failures);
  // The wait comes before the password is checked, so a right and a wrong one take it alike and
  // its length tells nothing about the result.
  if (delay > 0) {
    Say(g, Text("Wrong passwords were given for this name before: a wait of ") +
               NumToText(delay) + " seconds.");
    WaitSeconds(g, delay);
  }
  const bool right = PasswordMatches(password.view(), account.hash);
  // Wiped before the result is acted on, so that both ways out below run without the password in
  // this text.
  Forget(password);
  if (!right) {
    RecordFailure(g, path, account.name);
    Say(g, "Wrong name or password.");
    return Outcome::kFailed;
  }
  ClearFailures(g, path, account.name);
  return Outcome::kIn;
}

// A new name: refused when a character already carries it (its player would lose it to
// whoever asked first), else a password typed twice makes the account.
Outcome MakeAccount(Game& g, const std::string& path, const Text& name) {
  PlayerRecord existing;
  const NameLookup lookup = FindPlayerByUserName(g.db(), name, existing);
  // The lookup also counts the active players, and the count is kept whether or not the name was
  // found.
  g.ActivePlayerCount = lookup.active;
  if (lookup.found) {
    Say(g, name + " plays here already without an account: the sysop can make one.");
    return Outcome::kFailed;
  }
  Say(g, Text("There is no account for ") + name + " yet. Choose a password to make one,");
  Say(g, "or press Enter alone to give another name.");
  WriteRaw(g.term, "New password: ");
  Text first = ReadHiddenLine(g.term, kPasswordInput);
  WriteRawLine(g.term, {});
  // Enter alone leads back to the name prompt without counting as a failed try, unlike the
  // refusals below.
  if (first.empty()) return Outcome::kAgain;
  if (first.size() < kPasswordMin) {
    Forget(first);
    Say(g, "A password has at least 6 characters.");
    return Outcome::kFailed;
  }
  WriteRaw(g.term, "The same again: ");
  Text second = ReadHiddenLine(g.term, kPasswordInput);
  WriteRawLine(g.term, {});
  const bool same = first == second;
  // The second copy is needed only for the comparison; the first stays until the hash is made or
  // the two are found to differ.
  Forget(second);
  if (!same) {
    Forget(first);
    Say(g, "The two passwords differ.");
    return Outcome::kFailed;
  }
  const std::optional<std::string> hash = HashPassword(first.view());
  Forget(first);
  if (!hash) {
    LocalLine(g.term, "The system's crypt() made no password hash: no account was made.");
    Say(g, "The account cannot be made just now; please call again later.");
    return Outcome::kFailed;
  }
  bool taken = false;
  const bool file_there = UpdateAccounts(g, path, [&](AccountFile& file) {
    // Another node may have made the same name while this caller typed.
    if (file.Find(name.view()) != nullptr) {
      taken = true;
      return false;
    }
    AccountFile::Line line;
    line.account = Account{name.str(), *hash, 0};
    file.lines.push_back(line);
    return true;
  });
  if (!file_there || taken) {
    Say(g, Text("The name ") + name + " was taken meanwhile.");
    return Outcome::kFailed;
  }
  Say(g, Text("Account ") + name + " made.");
  return Outcome::kIn;
}

}  // namespace

// Drops blanks at both ends and makes each run of blanks inside one: "  Ada   Moor " becomes "Ada
// Moor". Upper and lower case stay as typed. On failure `problem` holds the line to show the
// caller.
std::optional<Text> CleanAccountName(const Text& typed, Text& problem) {
  Text name;
  bool blank = false;
  for (std::uint8_t b : typed) {
    if (!IsNameByte(b)) {
      problem = "A name may not hold control characters.";
      return std::nullopt;
    }
    if (b == ' ') {
      // A blank is only noted here and written before the next visible byte, so one at the end is
      // never written; one at the start is not even noted, as the name is still empty.
      blank = !name.empty();
      continue;
    }
    if (blank) name.PushBack(' ');
    blank = false;
    name.PushBack(b);
  }
  if (name.empty()) {
    problem = "Please give your name.";
    return std::nullopt;
  }
  // Checked on the cleaned name, so surplus blanks do not count against the limit.
  if (name.size() > kAccountNameLength) {
    problem = "A name has at most 35 characters.";
    return std::nullopt;
  }
  return name;
}

// Ignores case, and the first match wins. The pointer leads into `lines` and is good only until
// that vector changes or the AccountFile goes.
Account* AccountFile::Find(std::string_view name) {
  for (Line& line : lines) {
    if (line.account && SameName(line.account->name, name)) return &*line.account;
  }
  return nullptr;
}

// Writes LF line ends and a failure count for each account, even where the file that was read had
// CR LF or no count.
std::string AccountFile::Format() const {
  std::string out;
  for (const Line& line : lines) {
    if (line.account) {
      out += line.account->name + "\t" + line.account->hash + "\t" +
             std::to_string(line.account->failures);
    } else {
      out += line.text;
    }
    out += "\n";
  }
  return out;
}

AccountFile ParseAccounts(std::string_view bytes, const std::string& path) {
  AccountFile file;
  std::size_t number = 0;
  while (!bytes.empty()) {
    // Without a further LF, find() gives npos and the minimum takes the rest of the text, so a
    // last line with no line end is read too.
    const std::size_t end = std::min(bytes.find('\n'), bytes.size());
    std::string text(bytes.substr(0, end));
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
    // Comment and blank lines count as well, so the number in the error is the line's place in the
    // file.
    ++number;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    AccountFile::Line line;
    if (!text.empty() && text[0] != '#') {
      const std::size_t tab1 = text.find('\t');
      const std::size_t tab2 = tab1 == std::string::npos ? tab1 : text.find('\t', tab1 + 1);
      Account a;
      bool ok = tab1 != std::string::npos && tab1 > 0;
      if (ok) {
        a.name = text.substr(0, tab1);
        // The hash runs to the second tab, or to the end of the line when there is no count. With
        // tabs at 8 and 13 it is the 13 - 8 - 1 = 4 bytes from position 9.
        a.hash = text.substr(tab1 + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab1 - 1);
        Text problem;
        const auto clean = CleanAccountName(Text::Bytes(a.name), problem);
        // The stored name must already be in the form CleanAccountName gives: typed names are
        // cleaned before the lookup, so one stored with, say, two blanks in a row could never
        // match.
        ok = a.name.size() <= kAccountNameLength && clean && clean->view() == a.name &&
             !a.hash.empty() && a.hash.find('\t') == std::string::npos;
      }
      if (ok && tab2 != std::string::npos) {
        const std::string count = text.substr(tab2 + 1);
        // At most six digits keep the number within what std::stoi can return.
        ok = !count.empty() && count.size() <= 6 &&
             std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (ok) a.failures = std::stoi(count);
      }
      // One bad line refuses the whole file. In UpdateAccounts the exception comes before the
      // write, so the line is not lost in a rewrite.
      if (!ok) throw FileError{EINVAL, "read account line " + std::to_string(number) + " of", path};
      line.account = a;
    } else {
      line.text = text;
    }
    file.lines.push_back(line);
  }
  return file;
}

// From kLogInTries failures on, the wait is 2 seconds and doubles with each further failure: 2, 4,
// 8, 16, then 30, where 32 is cut to the maximum. The limit of 5 doublings keeps the shift small
// however high the count is.
int FailureDelaySeconds(int failures) {
  if (failures < kLogInTries) return 0;
  const int doublings = std::min(failures - kLogInTries, 5);
  return std::min(2 << doublings, kMaxDelaySeconds);
}

bool CallerLogIn(Game& g, const std::string& accounts_path) {
  // Set before the first prompt, because WaitSeconds hands this name to EndOnCarrierLoss if the
  // caller hangs up.
  g.term.login.UserName = kUnnamedCaller;
  g.term.login.alias = kUnnamedCaller;
  // Read once before any prompt, so that a missing file is reported at once and not after the
  // caller has typed a name.
  if (!ReadAccounts(g, accounts_path)) {
    LocalLine(g.term, Text::Bytes("No account file " + accounts_path + ": morvek-install makes one."));
    Say(g, "Callers cannot log in just now. Please tell the sysop.");
    return false;
  }
  WriteRawLine(g.term, {});
  Say(g, "Castle of Morvek. Give your name and password; a new name makes an account.");
  // The header does not count up: a refused name and Outcome::kFailed use up a try, while
  // Outcome::kAgain goes round free of charge.
  for (int failed = 0; failed < kLogInTries;) {
    WriteRawLine(g.term, {});
    WriteRaw(g.term, "Name: ");
    const Text typed = ReadLine(g.term, kNameInput);
    WriteRawLine(g.term, {});
    Text problem;
    const std::optional<Text> name = CleanAccountName(typed, problem);
    if (!name) {
      Say(g, problem);
      ++failed;
      continue;
    }
    // Read anew for each name, so that accounts made and failures recorded on other nodes
    // meanwhile are seen.
    std::optional<AccountFile> file = ReadAccounts(g, accounts_path);
    if (!file) {
      LocalLine(g.term, Text::Bytes("No account file " + accounts_path + ": morvek-install makes one."));
      Say(g, "Callers cannot log in just now. Please tell the sysop.");
      return false;
    }
    // Points into `file`, which must therefore stay alive and unchanged until the final name has
    // been taken from it below.
    const Account* account = file->Find(name->view());
    Outcome outcome = account != nullptr ? CheckPassword(g, accounts_path, *account)
                                         : MakeAccount(g, accounts_path, *name);
    if (outcome == Outcome::kFailed) ++failed;
    if (outcome != Outcome::kIn) continue;
    // The spelling in the account file wins over the typed one: "ada moor" comes in as "Ada Moor"
    // if the account was made that way.
    const Text final_name = account != nullptr ? Text::Bytes(account->name) : *name;
    g.term.login.UserName = final_name;
    g.term.login.alias = final_name;
    PutNameInDropFile(g, final_name);
    return true;
  }
  Say(g, "Three tries failed. Goodbye.");
  return false;
}

}  // namespace morvek
