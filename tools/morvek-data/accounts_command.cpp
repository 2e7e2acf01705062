/*
 * Carries one accounts command from the command line to the exit status. The arguments are checked
 * first, then the target becomes one resolved path, which serves for the ownership check and for
 * the read or change after it. Run as root, the process takes on the file owner's identity before
 * it reads or changes the file, and does not switch back afterwards. Listing parses the whole file
 * and prints it, while a change is handed to ChangeAccount, and a FileError from either ends in
 * status 1.
 */
#include "accounts_command.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/files.h"
#include "session/accounts.h"

namespace morvek::data {
namespace {

const char* StateName(AccountState state) {
  switch (state) {
    case AccountState::kWaiting:
      return "waiting";
    case AccountState::kLocked:
      return "locked";
    case AccountState::kPlays:
      break;
  }
  return "plays";
}

// The account file that `target` names: the file itself, or a game directory's "accounts".
std::string AccountPath(const std::string& target) {
  return std::filesystem::is_directory(target) ? (std::filesystem::path(target) / "accounts").string()
                                               : target;
}

// Root works on another account's file as that account, with the file's own permissions for
// what it creates beside it (its lock). False, with `why` set, when that cannot be done.
bool BecomeOwnerOf(const std::string& path, std::string& why) {
  if (geteuid() != 0) return true;
  struct stat st;
  // Failing to examine the file is not an error here: when listing, the later read reports a
  // missing file itself.
  if (stat(path.c_str(), &st) != 0 || st.st_uid == 0) return true;
  // A file of mode 0660 gives a umask of 0117, so new files get at most 0660. The owner's read and
  // write bits stay open even where the file lacks them.
  umask(0777 & ~(st.st_mode | S_IRUSR | S_IWUSR));
  // The groups go first: once the effective user is no longer root, the system refuses to change
  // them.
  if (setgroups(0, nullptr) != 0 || setegid(st.st_gid) != 0 || seteuid(st.st_uid) != 0) {
    why = "cannot work as the owner of " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void List(const AccountFile& file, std::ostream& out) {
  bool any = false;
  for (const AccountFile::Line& line : file.lines) {
    // Lines without an account are passed over, so a file of nothing else still prints "no
    // accounts".
    if (!line.account) continue;
    const Account& a = *line.account;
    char row[128];
    std::snprintf(row, sizeof row, "%-35s  %-7s  %d wrong password%s", a.name.c_str(),
                  StateName(a.state), a.failures, a.failures == 1 ? "" : "s");
    out << row;
    if (const Account* twin = file.StoredAlike(a.name, &a)) {
      out << "  (the game takes it for " << twin->name << ": rename or delete one)";
    }
    out << "\n";
    any = true;
  }
  if (!any) out << "no accounts\n";
}

int Usage(std::ostream& err) {
  err << "usage: morvek-data accounts <game-dir or account file> [list]\n"
         "       morvek-data accounts <game-dir or account file> approve|lock|delete <name>\n";
  return 2;
}

}  // namespace

int RunAccountsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty() || args.size() > 3) return Usage(err);
  const std::string action = args.size() >= 2 ? args[1] : "list";
  std::optional<AccountChange> change;
  if (action == "approve") change = AccountChange::kApprove;
  if (action == "lock") change = AccountChange::kLock;
  if (action == "delete") change = AccountChange::kDelete;
  // A change needs exactly three arguments and a listing at most two, so both "dir lock" and "dir
  // list bob" get the usage text.
  if (change ? args.size() != 3 : action != "list" || args.size() > 2) return Usage(err);
  const std::string path = AccountPath(args[0]);
  const auto files = MakePosixFiles();
  const std::string resolved = files->ResolvedPath(path);
  std::string why;
  if (!BecomeOwnerOf(resolved, why)) {
    err << why << "\n";
    return 1;
  }
  try {
    if (!change) {
      const std::optional<std::string> bytes = files->ReadAll(resolved);
      if (!bytes) {
        err << "no account file " << path << "\n";
        return 1;
      }
      List(ParseAccounts(*bytes, resolved), out);
      return 0;
    }
    const std::optional<std::string> name = ChangeAccount(*files, resolved, args[2], *change);
    if (!name) {
      err << "no account " << args[2] << " in " << path << "\n";
      return 1;
    }
    out << *name << ": " << (action == "delete" ? "deleted" : action == "lock" ? "locked" : "may play")
        << "\n";
  } catch (const FileError& e) {
    err << e.Message() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace morvek::data
