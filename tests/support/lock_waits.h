// Seeing a lock at work: another node holding a span of a file, and whether an operation waits
// for it. The kernel lists a request that waits for a lock in /proc/locks, so the test knows
// that the operation waits without timing it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace morvek::testing {

// Another node's lock on `length` bytes from `start` of the file at `path` (0: to the end and
// past it): F_RDLCK or F_WRLCK, held on a descriptor of its own from construction until
// Release or destruction. A lock that cannot be had at once fails the test.
class OtherNodesLock {
 public:
  OtherNodesLock(const std::string& path, short type, off_t start, off_t length);
  ~OtherNodesLock() { Release(); }
  OtherNodesLock(const OtherNodesLock&) = delete;
  OtherNodesLock& operator=(const OtherNodesLock&) = delete;
  void Release();

 private:
  int fd_ = -1;
};

// Runs `op` on a thread of its own. True when it waits for a lock on the file at `path`:
// `holder` is then released and op finishes. False when op finishes without waiting on that
// file (holder is released after it). Either way op has finished on return, and what it threw
// is thrown again.
bool WaitsForLock(const std::string& path, OtherNodesLock& holder, const std::function<void()>& op);

}  // namespace morvek::testing
