// Locks that belong to one running node: an exclusive lock on one byte of a lock file, held
// by an open file description (an OFD lock), so that it goes away with the process that
// holds it, however that process ends, and two nodes in one process exclude each other too.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/files.h"

namespace morvek {

class ByteLock {
 public:
  explicit ByteLock(int fd) : fd_(fd) {}
  ~ByteLock();
  ByteLock(const ByteLock&) = delete;
  ByteLock& operator=(const ByteLock&) = delete;

 private:
  int fd_;
};

// Takes the lock on `length` bytes from byte `key` of the lock file at `dos_path` (created
// when missing), or returns null at once when another holder has any of them. A file that
// cannot be opened or locked is a FileError.
std::unique_ptr<ByteLock> TryLockByte(Files& files, std::string_view dos_path, std::uint64_t key,
                                      std::uint64_t length = 1);
// True when some holder (this process's other locks included) has byte `key` locked.
bool ByteLocked(Files& files, std::string_view dos_path, std::uint64_t key);

}  // namespace morvek
