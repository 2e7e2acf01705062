// A lock that belongs to one running node (Files::TryLockBytes): held until the object is
// destroyed.
#pragma once

namespace morvek {

class ByteLock {
 public:
  ByteLock() = default;
  virtual ~ByteLock() = default;
  ByteLock(const ByteLock&) = delete;
  ByteLock& operator=(const ByteLock&) = delete;
};

}  // namespace morvek
