// The files layer over the POSIX file system.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/posix_io.h"

namespace morvek {

namespace {

bool IsAbsence(int error_number) { return error_number == ENOENT || error_number == ENOTDIR; }

// WriteAll writes "<name>.~<pid>-<n>" and renames it over <name>. A writer killed between
// the two leaves its temporary file behind; the next write of the same file removes those
// of writers that no longer run. Only files a minute old are taken: a writer lives a few
// milliseconds, and a database shared with another machine may hold the temporary file of
// a writer whose process this machine cannot see.
constexpr time_t kStaleTempSeconds = 60;

void RemoveDeadWritersTemps(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".~";
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    if (pid <= 0 || end == nullptr || *end != '-' || pid == getpid()) continue;
    struct stat st;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH &&
        stat((dir + name).c_str(), &st) == 0 && time(nullptr) - st.st_mtime >= kStaleTempSeconds) {
      unlink((dir + name).c_str());
    }
  }
  closedir(listing);
}

// The name that a write through `path` lands under: `path`, or, when it is a symbolic link,
// the name the link leads to, followed as the system follows links. The new content is
// written beside that name and renamed over it, so the link stays a link and its file may
// lie in a directory of its own (one the game may write, below one it may not).
std::string FinalName(std::string path) {
  for (int links = 0; links < 40; ++links) {
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof target)) break;
    std::string next(target, static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    if (next.front() != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    path = next;
  }
  return path;
}

class PosixFiles : public Files {
 public:
  explicit PosixFiles(DiskWrites* writes) : writes_(writes) {}

  std::string HostPath(std::string_view dos_path) override { return ResolveDosPath(dos_path); }

  std::string ResolvedPath(std::string_view dos_path) override {
    const std::string path = HostPath(dos_path);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* target = realpath(path.c_str(), nullptr);
    if (target == nullptr) return path;
    std::string resolved = target;
    std::free(target);
    return resolved;
  }

  bool Exists(std::string_view dos_path) override {
    const int fd = OpenFile(HostPath(dos_path), O_RDONLY);
    if (fd < 0) return false;
    struct stat st;
    const bool is_file = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    CloseFile(fd);
    return is_file;
  }

  std::optional<std::string> ReadAll(std::string_view dos_path) override {
    const std::string path = HostPath(dos_path);
    const int fd = OpenFile(path, O_RDONLY);
    if (fd < 0) {
      if (IsAbsence(errno)) return std::nullopt;
      ThrowFileError(errno, "open", path);
    }
    std::string content;
    try {
      // The lock is released before the descriptor closes, at the end of this block.
      ScopedLock lock(fd, F_RDLCK, 0, 0, path);
      char buffer[65536];
      for (;;) {
        const std::size_t got =
            ReadFully(fd, buffer, sizeof buffer, static_cast<off_t>(content.size()), path);
        content.append(buffer, got);
        if (got < sizeof buffer) break;
      }
    } catch (const FileError&) {
      CloseFile(fd);
      throw;
    }
    CloseFile(fd);
    return content;
  }

  void WriteAll(std::string_view dos_path, std::string_view bytes) override {
    const std::string path = FinalName(HostPath(dos_path));
    struct stat old;
    const bool replacing = stat(path.c_str(), &old) == 0;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
      temp = path + ".~" + std::to_string(getpid()) + "-" + std::to_string(++temp_counter_);
      fd = OpenFile(temp, O_WRONLY | O_CREAT | O_EXCL);
      if (fd < 0 && (errno != EEXIST || attempt > 100)) ThrowFileError(errno, "create", path);
    }
    try {
      if (replacing) fchmod(fd, old.st_mode & 07777);
      WriteFully(fd, bytes, -1, "write", temp, writes_);
      if (fsync(fd) != 0) ThrowFileError(errno, "write", temp);
      if (close(fd) != 0) {
        fd = -1;
        ThrowFileError(errno, "write", temp);
      }
      fd = -1;
      if (rename(temp.c_str(), path.c_str()) != 0) ThrowFileError(errno, "rename", path);
      RemoveDeadWritersTemps(path);
    } catch (const FileError&) {
      CloseFile(fd);
      unlink(temp.c_str());
      throw;
    }
  }

  void Append(std::string_view dos_path, std::string_view bytes) override {
    const std::string path = HostPath(dos_path);
    const int fd = OpenFile(path, O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0) ThrowFileError(errno, "open", path);
    try {
      ScopedLock lock(fd, F_WRLCK, 0, 0, path);
      struct stat st;
      if (fstat(fd, &st) != 0) ThrowFileError(errno, "stat", path);
      try {
        WriteFully(fd, bytes, -1, "write", path, writes_);
      } catch (const FileError&) {
        // A line is whole or absent: what a full disk let through is cut off again.
        CutBackTo(fd, st.st_size);
        throw;
      }
    } catch (const FileError&) {
      CloseFile(fd);
      throw;
    }
    if (close(fd) != 0) ThrowFileError(errno, "write", path);
  }

  void Remove(std::string_view dos_path) override {
    const std::string path = HostPath(dos_path);
    if (unlink(path.c_str()) != 0 && !IsAbsence(errno)) ThrowFileError(errno, "erase", path);
  }

  bool TryCreate(std::string_view dos_path) override {
    const int fd = OpenFile(HostPath(dos_path), O_WRONLY | O_CREAT);
    if (fd < 0) return false;
    CloseFile(fd);
    return true;
  }

  std::unique_ptr<RecordFile> OpenRecords(std::string_view dos_path, std::size_t record_size,
                                          Mode mode) override {
    const std::string path = HostPath(dos_path);
    if (record_size == 0) ThrowFileError(EINVAL, "open", path);
    const int create = mode == Mode::kExisting ? 0 : O_CREAT;
    const mode_t permissions = mode == Mode::kCreatePrivate ? 0660 : 0666;
    bool writable = true;
    int fd = OpenFile(path, O_RDWR | create, permissions);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
      // A read-only installation can still be read; a write to it is the error.
      writable = false;
      fd = OpenFile(path, O_RDONLY | create, permissions);
    }
    if (fd < 0) ThrowFileError(errno, "open", path);
    return MakePosixRecordFile(fd, writable, record_size, path, writes_);
  }

  std::unique_ptr<ByteLock> TryLockBytes(std::string_view dos_path, std::uint64_t key,
                                         std::uint64_t length) override {
    return TryLockHostBytes(HostPath(dos_path), key, length);
  }

  bool ByteLocked(std::string_view dos_path, std::uint64_t key) override {
    return HostByteLocked(HostPath(dos_path), key);
  }

 private:
  DiskWrites* writes_;
  unsigned temp_counter_ = 0;
};

}  // namespace

std::unique_ptr<Files> MakePosixFiles(DiskWrites* writes) {
  return std::make_unique<PosixFiles>(writes);
}

}  // namespace morvek
