/*
 * Wraps the system's file calls so that an interrupted lock, read, write, open or cut is tried
 * again. Locking, reading and writing turn a lasting failure into a FileError, while OpenFile
 * returns -1 and CutBackTo and CloseFile stay silent. The read and write helpers take no lock; a
 * caller that needs one holds a ScopedLock around them.
 */
#include "platform/posix_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace morvek {

void ThrowFileError(int error_number, std::string_view operation, std::string_view path) {
  throw FileError{error_number, std::string(operation), std::string(path)};
}

void LockRange(int fd, short type, off_t start, off_t length, std::string_view path) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  // An open-file-description lock requires l_pid to be 0; otherwise fcntl refuses it with EINVAL.
  lock.l_len = length;
  lock.l_pid = 0;
#ifdef F_OFD_SETLKW
  int command = F_OFD_SETLKW;
#else
  int command = F_SETLKW;
#endif
  for (;;) {
    if (fcntl(fd, command, &lock) == 0) return;
    if (errno == EINTR) continue;
#ifdef F_OFD_SETLKW
    // A kernel without these locks answers EINVAL, so the older per-process lock is tried once.
    // EINVAL from that one is thrown.
    if (errno == EINVAL && command == F_OFD_SETLKW) {
      command = F_SETLKW;
      continue;
    }
#endif
    ThrowFileError(errno, type == F_UNLCK ? "unlock" : "lock", path);
  }
}

ScopedLock::ScopedLock(int fd, short type, off_t start, off_t length, std::string_view path)
    : fd_(fd), start_(start), length_(length), path_(path) {
  LockRange(fd, type, start, length, path);
}

// Calls fcntl directly because LockRange can throw, which a destructor must not do. The descriptor
// must still be open here.
ScopedLock::~ScopedLock() {
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = start_;
  lock.l_len = length_;
#ifdef F_OFD_SETLK
  if (fcntl(fd_, F_OFD_SETLK, &lock) == 0 || errno != EINVAL) return;
#endif
  fcntl(fd_, F_SETLK, &lock);
}

void WriteFully(int fd, std::string_view data, off_t offset, std::string_view operation,
                std::string_view path, DiskWrites* writes) {
  std::size_t done = 0;
  while (done < data.size()) {
    // Moves on with each partial write: from offset 100, after 30 bytes, the next goes to 130. -1
    // keeps to the descriptor's own position.
    const off_t at = offset < 0 ? -1 : offset + static_cast<off_t>(done);
    ssize_t n;
    if (writes != nullptr) {
      n = static_cast<ssize_t>(writes->Write(fd, data.data() + done, data.size() - done, at));
    } else {
      n = at < 0 ? write(fd, data.data() + done, data.size() - done)
                 : pwrite(fd, data.data() + done, data.size() - done, at);
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, operation, path);
    }
    // A write that takes nothing would repeat forever, so it is reported as a full disk.
    if (n == 0) ThrowFileError(ENOSPC, operation, path);
    done += static_cast<std::size_t>(n);
  }
}

void CutBackTo(int fd, off_t size) {
  while (ftruncate(fd, size) != 0 && errno == EINTR) {
  }
}

std::size_t ReadFully(int fd, void* buffer, std::size_t size, off_t offset, std::string_view path) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, "read", path);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

int OpenFile(const std::string& path, int flags, mode_t mode) {
  for (;;) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

void CloseFile(int fd) {
  // Accepting -1 lets a cleanup path call this after the descriptor has already been closed.
  if (fd >= 0) close(fd);
}

}  // namespace morvek
