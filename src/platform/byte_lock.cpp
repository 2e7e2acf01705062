/*
 * Each take or test opens the lock file afresh, so locks held elsewhere in this process conflict
 * too. A lock taken leaves its descriptor to ByteLock, whose destructor closes it and so releases
 * the lock.
 */
#include "platform/byte_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix_io.h"

namespace morvek {
namespace {

int OpenLockFile(Files& files, std::string_view dos_path) {
  const std::string path = files.HostPath(dos_path);
  const int fd = OpenFile(path, O_RDWR | O_CREAT, 0666);
  if (fd < 0) ThrowFileError(errno, "open", path);
  return fd;
}

// Key 5 with length 3 covers bytes 5 to 7; a length of 0 would reach to the end of the file.
struct flock ByteRange(short type, std::uint64_t key, std::uint64_t length = 1) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(key);
  range.l_len = static_cast<off_t>(length);
  range.l_pid = 0;  // OFD locks require 0
  return range;
}

}  // namespace

ByteLock::~ByteLock() { CloseFile(fd_); }

std::unique_ptr<ByteLock> TryLockByte(Files& files, std::string_view dos_path, std::uint64_t key,
                                      std::uint64_t length) {
  const int fd = OpenLockFile(files, dos_path);
  struct flock range = ByteRange(F_WRLCK, key, length);
  while (fcntl(fd, F_OFD_SETLK, &range) != 0) {
    // Saved first, since closing the descriptor can change errno.
    const int error = errno;
    if (error == EINTR) continue;
    CloseFile(fd);
    if (error == EAGAIN || error == EACCES) return nullptr;
    ThrowFileError(error, "lock", files.HostPath(dos_path));
  }
  return std::make_unique<ByteLock>(fd);
}

bool ByteLocked(Files& files, std::string_view dos_path, std::uint64_t key) {
  const int fd = OpenLockFile(files, dos_path);
  struct flock range = ByteRange(F_WRLCK, key);
  // The kernel overwrites `range`: l_type becomes F_UNLCK when the lock could be had, otherwise it
  // describes a conflicting one.
  const int result = fcntl(fd, F_OFD_GETLK, &range);
  const int error = errno;
  CloseFile(fd);
  if (result != 0) ThrowFileError(error, "test the lock of", files.HostPath(dos_path));
  return range.l_type != F_UNLCK;
}

}  // namespace morvek
