#include "monitor/monitor_socket.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace morvek {

namespace {

constexpr std::string_view kPrefix = "morvek-";
constexpr std::string_view kSuffix = ".sock";
// A socket being made: bound, not yet listening under its own name.
constexpr std::string_view kPendingSuffix = ".new";
constexpr int kBacklog = 4;

bool MakeAddress(const std::string& path, sockaddr_un* address) {
  *address = {};
  address->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.data(), path.size());
  return true;
}

bool IsSocketFile(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Binds with a umask that leaves the owner alone, so the file is never open to others even
// for a moment.
int BindPrivately(int fd, const sockaddr_un& address) {
  const mode_t old_mask = umask(0177);
  const int result = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int saved = errno;
  umask(old_mask);
  errno = saved;
  return result;
}

std::string Reason(const std::string& path, const char* what, int error) {
  return "No monitor socket at " + path + ": " + what + " (" + std::strerror(error) + ").";
}

bool ProcessGone(pid_t pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

template <typename Visit>
void ForEachNodeSocket(const std::string& dir, Visit visit) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (NodeSocketPid(name) != 0) visit(name, JoinPath(dir, name));
  }
  closedir(d);
}

}  // namespace

std::string NodeSocketName(pid_t pid) {
  return std::string(kPrefix) + std::to_string(pid) + std::string(kSuffix);
}

pid_t NodeSocketPid(std::string_view name) {
  if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix)) {
    return 0;
  }
  const std::string_view digits =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  if (digits.size() > 9) return 0;
  pid_t pid = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".") return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string NodeSocketDirectory(const std::string& dir) {
  const std::string run = JoinPath(dir, "run");
  struct stat st;
  return stat(run.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? run : dir;
}

int ListenOnSocket(const std::string& path, std::string* why) {
  // The socket is bound under a name of its own and renamed into place once it listens, so
  // that a monitor never finds the name before a connection to it can be taken.
  const std::string pending = path + std::string(kPendingSuffix);
  sockaddr_un address;
  if (!MakeAddress(pending, &address)) {
    *why = Reason(path, "the path is too long", ENAMETOOLONG);
    return -1;
  }
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && !IsDeadSocket(path)) {
    *why = Reason(path, "bind", EADDRINUSE);
    return -1;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *why = Reason(path, "socket", errno);
    return -1;
  }
  // One left by a process that had this pid before and was killed while making it.
  if (IsSocketFile(pending)) unlink(pending.c_str());
  if (BindPrivately(fd, address) != 0) {
    *why = Reason(path, "bind", errno);
    close(fd);
    return -1;
  }
  if (chmod(pending.c_str(), 0600) != 0 || listen(fd, kBacklog) != 0 ||
      rename(pending.c_str(), path.c_str()) != 0) {
    *why = Reason(path, "listen", errno);
    unlink(pending.c_str());
    close(fd);
    return -1;
  }
  return fd;
}

int ConnectToSocket(const std::string& path) {
  sockaddr_un address;
  int dir_fd = -1;
  bool made = MakeAddress(path, &address);
  const std::size_t slash = path.rfind('/');
  if (!made && slash != std::string::npos) {
    // A socket address holds 107 bytes; a longer path (a game directory deep in the tree)
    // is reached through a descriptor of its directory.
    dir_fd =
        open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return -1;
    made = MakeAddress("/proc/self/fd/" + std::to_string(dir_fd) + path.substr(slash), &address);
  }
  if (!made) {
    if (dir_fd >= 0) close(dir_fd);
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int result = -1;
  if (fd >= 0) {
    do {
      result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
  }
  const int saved = errno;
  if (dir_fd >= 0) close(dir_fd);
  if (result != 0) {
    if (fd >= 0) close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

bool IsDeadSocket(const std::string& path) {
  if (!IsSocketFile(path)) return false;
  const int fd = ConnectToSocket(path);
  if (fd >= 0) {
    close(fd);
    return false;
  }
  return errno == ECONNREFUSED;
}

void RemoveDeadNodeSockets(const std::string& dir) {
  ForEachNodeSocket(dir, [](const std::string& name, const std::string& path) {
    if (ProcessGone(NodeSocketPid(name)) && IsDeadSocket(path)) unlink(path.c_str());
  });
  // A node killed while making its socket leaves the socket under its pending name.
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* entry = readdir(d)) {
    const std::string_view name = entry->d_name;
    if (!name.ends_with(kPendingSuffix)) continue;
    const std::string socket_name(name.substr(0, name.size() - kPendingSuffix.size()));
    const std::string path = JoinPath(dir, std::string(name));
    if (ProcessGone(NodeSocketPid(socket_name)) && IsSocketFile(path)) unlink(path.c_str());
  }
  closedir(d);
}

std::vector<std::string> NodeSocketsIn(const std::string& dir) {
  std::vector<std::string> found;
  ForEachNodeSocket(dir, [&](const std::string&, const std::string& path) {
    if (IsSocketFile(path)) found.push_back(path);
  });
  std::sort(found.begin(), found.end());
  return found;
}

bool PeerIsSameUser(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return credentials.uid == geteuid();
}

}  // namespace morvek
