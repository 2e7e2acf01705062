// Small POSIX helpers shared by the files layer: errno to FileError, record locks, and
// writes that finish. Internal to src/platform/.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace morvek {

// Throws FileError{error_number, operation, path}.
[[noreturn]] void ThrowFileError(int error_number, std::string_view operation,
                                 std::string_view path);

// Blocks until the lock is granted. `type` is F_RDLCK, F_WRLCK or F_UNLCK; `length` 0
// reaches to the end of the file and past it. Open-file-description locks are used where
// the kernel has them, so that two descriptors of one process exclude each other as two
// processes do. A failure is a FileError naming `path`.
void LockRange(int fd, short type, off_t start, off_t length, std::string_view path);

// Holds a lock for its lifetime; releases it on destruction.
class ScopedLock {
 public:
  ScopedLock(int fd, short type, off_t start, off_t length, std::string_view path);
  ~ScopedLock();
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  int fd_;
  off_t start_, length_;
  std::string path_;
};

// Writes all of `data` at the descriptor's position (offset < 0) or at `offset`, retrying
// partial writes and EINTR, through `writes` (nullptr: the system calls). A failure is a
// FileError with `operation`; part of the data may have been written.
void WriteFully(int fd, std::string_view data, off_t offset, std::string_view operation,
                std::string_view path, DiskWrites* writes);

// Cuts the file back to `size` bytes, as far as that is possible; errors are ignored (the
// caller is reporting the error that made the cut needed).
void CutBackTo(int fd, off_t size);

// Reads up to `size` bytes at `offset`, retrying partial reads and EINTR; returns the
// number read (less than size only at the end of the file).
std::size_t ReadFully(int fd, void* buffer, std::size_t size, off_t offset, std::string_view path);

// Opens with O_CLOEXEC, retrying EINTR; returns -1 with errno set on failure.
int OpenFile(const std::string& path, int flags, mode_t mode = 0666);

// Closes, ignoring errors (nothing useful can be done about them on a read descriptor).
void CloseFile(int fd);

// The host path of a DOS path, resolved without regard to case (see Files::HostPath).
std::string ResolveDosPath(std::string_view dos_path);

// The byte locks of Files::TryLockBytes and Files::ByteLocked on the lock file at host path
// `path`.
std::unique_ptr<ByteLock> TryLockHostBytes(const std::string& path, std::uint64_t key,
                                           std::uint64_t length);
bool HostByteLocked(const std::string& path, std::uint64_t key);

// A record file over an open descriptor, which it owns.
std::unique_ptr<RecordFile> MakePosixRecordFile(int fd, bool writable, std::size_t record_size,
                                                std::string path, DiskWrites* writes);

}  // namespace morvek
