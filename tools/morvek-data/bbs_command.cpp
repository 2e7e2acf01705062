/*
 * Carries out one command on a list of BBSes: the argument count is checked first, then the list
 * is read into memory, shown or changed there, and written back whole. The disk is touched at the
 * very end, in Replace, so a bad argument or an unreadable list leaves the old file as it was.
 * Status 2 stands for a wrong command line and 1 for a failure after that.
 */
#include "bbs_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/files.h"
#include "platform/linked_bbses.h"

namespace morvek::data {
namespace {

// The file that `target` names: the file itself, or a game directory's "bbses".
std::string BbsesPath(const std::string& target) {
  return std::filesystem::is_directory(target) ? (std::filesystem::path(target) / "bbses").string()
                                               : target;
}

// Writes `bytes` as the file at `path`: into a new file beside it that gets the old file's
// owner and mode (0644 for a new one), renamed over it. The message of a failure, or "".
std::string Replace(const std::string& path, const std::string& bytes) {
  struct stat old {};
  const bool existed = stat(path.c_str(), &old) == 0;
  // The temporary file must be in the same directory, since rename cannot move a file between file
  // systems and replaces the old name in one step within one.
  std::string temporary = path + ".new-XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return "cannot write beside " + path + ": " + std::strerror(errno);
  bool ok = fchmod(fd, existed ? old.st_mode & 07777 : 0644) == 0;
  // Giving a file to another owner takes root's rights, so other users skip this and the new file
  // belongs to them.
  if (ok && existed && geteuid() == 0) ok = fchown(fd, old.st_uid, old.st_gid) == 0;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // A signal that interrupts the write before it moves a byte is no failure; the same bytes are
    // tried again. A short write just advances `done`.
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // The bytes must reach the disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  ok = ok && fsync(fd) == 0;
  // Kept because close may overwrite errno before the message is made.
  const int error = errno;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temporary.c_str(), path.c_str()) == 0) return "";
  const std::string message = "cannot write " + path + ": " + std::strerror(ok ? errno : error);
  unlink(temporary.c_str());
  return message;
}

void List(const LinkedBbsFile& file, std::ostream& out) {
  bool any = false;
  for (const LinkedBbsFile::Line& line : file.lines) {
    if (!line.bbs) continue;
    const LinkedBbs& b = *line.bbs;
    char row[64];
    std::snprintf(row, sizeof row, "%-8s  %2d node%s  ", b.tag.c_str(), b.nodes,
                  b.nodes == 1 ? " " : "s");
    // The addresses bypass the fixed row buffer, so a long list of them is not cut off.
    out << row << b.addresses << "\n";
    any = true;
  }
  if (!any) out << "no BBSes\n";
}

int Usage(std::ostream& err) {
  err << "usage: morvek-data bbs <game-dir or bbses file> [list]\n"
         "       morvek-data bbs <game-dir or bbses file> add <tag> <addresses> <nodes>\n"
         "       morvek-data bbs <game-dir or bbses file> remove <tag>\n";
  return 2;
}

}  // namespace

int RunBbsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return Usage(err);
  const std::string action = args.size() >= 2 ? args[1] : "list";
  // Counts the target and the action too: "add" needs 5 arguments. "list" also passes with the
  // target alone; an unknown action gives 0 and ends in the usage text.
  const std::size_t wanted = action == "list"     ? 2
                             : action == "add"    ? 5
                             : action == "remove" ? 3
                                                  : 0;
  if (wanted == 0 || args.size() > wanted || (action != "list" && args.size() != wanted)) {
    return Usage(err);
  }
  const auto files = MakePosixFiles();
  const std::string path = files->ResolvedPath(BbsesPath(args[0]));
  std::optional<LinkedBbsFile> file;
  try {
    file = ReadLinkedBbses(*files, path);
  } catch (const FileError& e) {
    err << e.Message() << "\n";
    return 1;
  }
  if (action == "list") {
    if (!file) {
      err << "no file of BBSes " << path << "\n";
      return 1;
    }
    List(*file, out);
    return 0;
  }
  // Without a file, "add" starts from a new list, and Replace then creates the file.
  if (!file) file.emplace();
  std::string said;
  if (action == "add") {
    std::string problem;
    const std::optional<LinkedBbs> bbs = MakeLinkedBbs(args[2], args[3], args[4], problem);
    if (!bbs) {
      err << "not added: " << problem << "\n";
      return 1;
    }
    said = bbs->tag + (file->Put(*bbs) ? ": changed" : ": added");
  } else {
    const LinkedBbs* listed = file->Find(args[2]);
    if (listed == nullptr) {
      err << "no BBS " << args[2] << " in " << path << "\n";
      return 1;
    }
    // The message is built before Remove, because `listed` points at the entry that is about to
    // go.
    said = listed->tag + ": removed";
    file->Remove(args[2]);
  }
  if (const std::string failed = Replace(path, file->Format()); !failed.empty()) {
    err << failed << "\n";
    return 1;
  }
  out << said << "\n";
  return 0;
}

}  // namespace morvek::data
