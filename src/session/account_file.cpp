/*
 * Turns the account file into lines in memory and back, and makes the sysop's changes to it.
 * ParseAccounts splits the bytes into accounts and kept lines, holding each name to the rules of
 * CleanAccountName, and Format writes them out in the same order. ChangeAccount shows the order a
 * change needs: resolve the path, take the lock, read, edit, write, with the lock held to the end.
 */
#include "session/account_file.h"

#include <algorithm>
#include <cerrno>

#include "door/keys.h"

namespace morvek {
namespace {

constexpr int kMaxDelaySeconds = 30;

constexpr char kWaitingState[] = "waiting";
constexpr char kLockedState[] = "locked";

bool IsNameByte(std::uint8_t b) { return b >= 32 && b != 127 && b != 255; }

std::uint8_t Upper(char c) { return UpperKey(static_cast<std::uint8_t>(c)); }

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Upper(x) == Upper(y); });
}

}  // namespace

std::optional<AccountFile> ReadAccountFile(Files& files, const std::string& path) {
  const std::optional<std::string> bytes = files.ReadAll(path);
  if (!bytes) return std::nullopt;
  return ParseAccounts(*bytes, path);
}

// The length is checked after the blanks are squeezed, so a longer typed line can still pass: "
// Ann   Lee " becomes "Ann Lee", 7 characters.
std::optional<Text> CleanAccountName(const Text& typed, Text& problem) {
  Text name;
  bool blank = false;
  for (std::uint8_t b : typed) {
    if (!IsNameByte(b)) {
      problem = "A name may not hold control characters.";
      return std::nullopt;
    }
    if (b == ' ') {
      // A blank is only noted here and written when another character follows, which drops
      // trailing ones; while the name is empty it is not even noted, which drops leading ones.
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
  if (name[0] == '#') {
    problem = "A name may not start with #.";
    return std::nullopt;
  }
  if (name.size() > kAccountNameLength) {
    problem = "A name has at most 35 characters.";
    return std::nullopt;
  }
  return name;
}

// The pointer leads into `lines`, so adding or erasing lines may leave it dangling.
Account* AccountFile::Find(std::string_view name) {
  for (Line& line : lines) {
    if (line.account && SameName(line.account->name, name)) return &*line.account;
  }
  return nullptr;
}

const Account* AccountFile::StoredAlike(std::string_view name, const Account* besides) const {
  const std::string_view kept = name.substr(0, kNewAccountNameLength);
  for (const Line& line : lines) {
    // `besides` is compared by address: it must point to the account inside this file's lines, as
    // a copy would be reported as its own double.
    if (!line.account || &*line.account == besides) continue;
    if (SameName(std::string_view(line.account->name).substr(0, kNewAccountNameLength), kept)) {
      return &*line.account;
    }
  }
  return nullptr;
}

std::string AccountFile::Format() const {
  std::string out;
  for (const Line& line : lines) {
    if (line.account) {
      const Account& a = *line.account;
      // Capped to six digits, the most ParseAccounts accepts; a written 1000000 would make the
      // file unreadable.
      out += a.name + "\t" + a.hash + "\t" + std::to_string(std::min(a.failures, kMostFailures));
      if (a.state == AccountState::kWaiting) out += std::string("\t") + kWaitingState;
      if (a.state == AccountState::kLocked) out += std::string("\t") + kLockedState;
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
    // A last line without LF gives npos, which the min turns into the rest of the bytes.
    const std::size_t end = std::min(bytes.find('\n'), bytes.size());
    std::string text(bytes.substr(0, end));
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
    ++number;
    // A file with CR LF endings is accepted, and Format writes it back with LF alone.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    AccountFile::Line line;
    if (!text.empty() && text[0] != '#') {
      std::vector<std::string> fields;
      // A tab at the end of the line yields one more, empty field, which the checks below refuse
      // as a count or a state.
      for (std::size_t from = 0;;) {
        const std::size_t tab = text.find('\t', from);
        fields.push_back(text.substr(from, tab == std::string::npos ? tab : tab - from));
        if (tab == std::string::npos) break;
        from = tab + 1;
      }
      Account a;
      bool ok = fields.size() >= 2 && fields.size() <= 4 && !fields[0].empty() && !fields[1].empty();
      if (ok) {
        a.name = fields[0];
        a.hash = fields[1];
        Text problem;
        const auto clean = CleanAccountName(Text::Bytes(a.name), problem);
        // The name must come through the cleaning unchanged, so a stored name with a double blank
        // is refused rather than quietly altered.
        ok = a.name.size() <= kAccountNameLength && clean && clean->view() == a.name;
      }
      if (ok && fields.size() >= 3) {
        const std::string& count = fields[2];
        // Six digits at most also keep std::stoi within int.
        ok = !count.empty() && count.size() <= 6 &&
             std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (ok) a.failures = std::stoi(count);
      }
      if (ok && fields.size() == 4) {
        if (fields[3] == kWaitingState) {
          a.state = AccountState::kWaiting;
        } else if (fields[3] == kLockedState) {
          a.state = AccountState::kLocked;
        } else {
          ok = false;
        }
      }
      if (!ok) throw FileError{EINVAL, "read account line " + std::to_string(number) + " of", path};
      line.account = a;
    } else {
      line.text = text;
    }
    file.lines.push_back(line);
  }
  return file;
}

int FailureDelaySeconds(int failures) {
  if (failures < kLogInTries) return 0;
  // Three failures give 2 seconds, then 4, 8 and 16; seven give 32, cut to 30. The cap of 5 keeps
  // the shift from overflowing at large counts.
  const int doublings = std::min(failures - kLogInTries, 5);
  return std::min(2 << doublings, kMaxDelaySeconds);
}

// `path` should already be resolved: the lock's name is built from it, so two links to one file
// would otherwise give two separate locks.
std::unique_ptr<RecordFile> LockAccounts(Files& files, const std::string& path) {
  auto lock = files.OpenRecords(path + ".lck", 1, Files::Mode::kCreate);
  lock->LockWhole();
  return lock;
}

std::optional<std::string> ChangeAccount(Files& files, const std::string& path,
                                         std::string_view name, AccountChange change) {
  const std::string file_path = files.ResolvedPath(path);
  const auto lock = LockAccounts(files, file_path);
  // Read only once the lock is held, so that the write below cannot undo a change made by another
  // holder of it in between.
  std::optional<AccountFile> file = ReadAccountFile(files, file_path);
  if (!file) throw FileError{ENOENT, "read", file_path};
  const auto found = std::find_if(file->lines.begin(), file->lines.end(), [&](const AccountFile::Line& l) {
    return l.account && SameName(l.account->name, name);
  });
  if (found == file->lines.end()) return std::nullopt;
  // Copied before the erase, which destroys the line that `found` refers to.
  const std::string stored = found->account->name;
  if (change == AccountChange::kDelete) {
    file->lines.erase(found);
  } else {
    // Only the state changes: the failure count stays, and with it the delay it brings.
    found->account->state = change == AccountChange::kApprove ? AccountState::kPlays : AccountState::kLocked;
  }
  files.WriteAll(file_path, file->Format());
  return stored;
}

}  // namespace morvek
