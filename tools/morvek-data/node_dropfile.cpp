#include "node_dropfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "play/config_record.h"
#include "session/dropfile.h"

namespace morvek::data {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kGameDropFile = "DORINFO1.DEF";

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The directory part and the name of a path, as dirname(1) and basename(1) give them.
std::pair<std::string, std::string> DirAndName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  std::string dir = path.substr(0, slash);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return {dir.empty() ? "/" : dir, path.substr(slash + 1)};
}

std::string FileName(const std::string& path) { return DirAndName(path).second; }

// The account the program runs as, by name where it has one.
std::string AccountName() {
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr ? entry->pw_name : std::to_string(geteuid());
}

// The whole file, or nullopt with errno set.
std::optional<std::string> ReadFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      close(fd);
      errno = error;
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

// Writes `bytes` to `path` through `temporary`, renamed into place; an error's text or "".
std::string WriteReplacing(const std::string& temporary, const std::string& path,
                           std::string_view bytes) {
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return "cannot write " + temporary + ": " + std::strerror(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string message = "cannot write " + temporary + ": " + std::strerror(errno);
      close(fd);
      unlink(temporary.c_str());
      return message;
    }
    done += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string message = "cannot write " + path + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return message;
  }
  return "";
}

// The fields of the node's drop file, or the message that stops the start.
std::string FieldsOf(const NodeDropFileRequest& request, DorinfoFields& fields) {
  fields.bbs = request.bbs;
  fields.minutes = request.minutes;
  if (!request.bbs_drop_file.empty()) {
    const std::string path = FindBbsDropFile(request.bbs_drop_file);
    const auto kind = BbsDropFileKind(FileName(path));
    if (!kind) {
      return "unknown drop file " + path + ": give DORINFOn.DEF, DOOR32.SYS or DOOR.SYS";
    }
    std::optional<std::string> bytes;
    if (IsRegularFile(path)) bytes = ReadFile(path);
    if (!bytes) return "cannot read the drop file " + path;
    ReadBbsDropFile(*kind, BbsDropFileLines(*bytes), fields);
  } else if (request.user) {
    fields.caller = *request.user;
  }
  // A caller who logs in gives his name to the game, which puts it into the drop file.
  if (!NamesCaller(fields) && !request.login) return "the drop file names no caller";
  return "";
}

}  // namespace

std::string FindBbsDropFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return path;
  const auto [dir, name] = DirAndName(path);
  const std::string wanted = Upper(name);
  std::vector<std::string> matches;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* entry = readdir(d)) {
      const std::string candidate = entry->d_name;
      if (candidate.starts_with('.') || Upper(candidate) != wanted) continue;
      if (IsRegularFile(dir + "/" + candidate)) matches.push_back(candidate);
    }
    closedir(d);
  }
  if (matches.empty()) return path;
  return dir + "/" + *std::min_element(matches.begin(), matches.end());
}

std::string WriteNodeDropFile(const NodeDropFileRequest& request) {
  DorinfoFields fields;
  if (std::string message = FieldsOf(request, fields); !message.empty()) return message;

  // The game opens "morvek.cfg" of its directory and DropfilePath + "DORINFO1.DEF" from it.
  const std::string config_path = ResolveDosPathIn(request.node_dir, "morvek.cfg");
  const std::optional<std::string> config_bytes = ReadFile(config_path);
  if (!config_bytes) {
    if (errno == ENOENT) return "no MORVEK.CFG in " + request.node_dir;
    return "cannot read " + config_path + ": " + std::strerror(errno);
  }
  std::array<std::uint8_t, ConfigRecord::kSize> record{};
  std::copy_n(config_bytes->begin(), std::min(config_bytes->size(), record.size()),
              record.begin());
  const ConfigRecord config = DecodeConfig(record);
  std::string dos_path = config.DropfilePath.text().str() + std::string(kGameDropFile);
  // A damaged length byte takes in the field's zero padding, where the system ends the path.
  dos_path.erase(std::min(dos_path.find('\0'), dos_path.size()));
  // The file the game opens; its directory is made when it is missing.
  const std::string game_path = ResolveDosPathIn(request.node_dir, dos_path);
  const std::size_t slash = game_path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : game_path.substr(0, slash + 1);
  const std::string name = game_path.substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.empty()) return "the DropfilePath of " + config_path + " names no file";
  std::error_code error;
  if (!dir.empty()) fs::create_directories(dir, error);
  if (error || faccessat(AT_FDCWD, dir.empty() ? "." : dir.c_str(), W_OK, AT_EACCESS) != 0) {
    return "cannot write the drop file in " + dir + " as " + AccountName() +
           " (morvek-install --user sets the owner)";
  }
  return WriteReplacing(dir + "." + name + "." + std::to_string(getpid()), dir + name,
                        EncodeDorinfo(fields));
}

}  // namespace morvek::data
