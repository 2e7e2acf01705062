// Byte locks on a lock file: open-file-description locks, which go away with the process that
// holds them however it ends, and exclude each other between two descriptors of one process.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix_io.h"

namespace morvek {
namespace {

class FdByteLock : public ByteLock {
 public:
  explicit FdByteLock(int fd) : fd_(fd) {}
  ~FdByteLock() override { CloseFile(fd_); }

 private:
  int fd_;
};

int OpenLockFile(const std::string& path) {
  const int fd = OpenFile(path, O_RDWR | O_CREAT, 0666);
  if (fd < 0) ThrowFileError(errno, "open", path);
  return fd;
}

struct flock ByteRange(short type, std::uint64_t key, std::uint64_t length) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(key);
  range.l_len = static_cast<off_t>(length);
  range.l_pid = 0;  // OFD locks require 0
  return range;
}

}  // namespace

std::unique_ptr<ByteLock> TryLockHostBytes(const std::string& path, std::uint64_t key,
                                           std::uint64_t length) {
  const int fd = OpenLockFile(path);
  struct flock range = ByteRange(F_WRLCK, key, length);
  while (fcntl(fd, F_OFD_SETLK, &range) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    CloseFile(fd);
    if (error == EAGAIN || error == EACCES) return nullptr;
    ThrowFileError(error, "lock", path);
  }
  return std::make_unique<FdByteLock>(fd);
}

bool HostByteLocked(const std::string& path, std::uint64_t key) {
  const int fd = OpenLockFile(path);
  struct flock range = ByteRange(F_WRLCK, key, 1);
  const int result = fcntl(fd, F_OFD_GETLK, &range);
  const int error = errno;
  CloseFile(fd);
  if (result != 0) ThrowFileError(error, "test the lock of", path);
  return range.l_type != F_UNLCK;
}

}  // namespace morvek
