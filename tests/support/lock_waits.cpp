/*
 * Takes a lock as a separate node would and reads the kernel's lock list to learn whether an
 * operation blocks on it. WaitsForLock runs the operation on a worker thread while the caller
 * polls until the operation ends, a waiter appears for the file's inode, or 20 seconds pass. It
 * then releases the holder's lock and joins the worker.
 */
#include "support/lock_waits.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <fstream>
#include <sstream>
#include <thread>

namespace morvek::testing {
namespace {

// True when /proc/locks lists a request waiting for a lock on inode `inode`: a line "N: ->
// OFDLCK ADVISORY WRITE -1 fe:00:1234 0 EOF". Only the inode is matched, as some file systems
// give stat a device number of their own.
bool WaiterListed(ino_t inode) {
  std::ifstream in("/proc/locks");
  if (!in) {
    ADD_FAILURE() << "/proc/locks cannot be read: waits for locks cannot be seen";
    return true;
  }
  // The colon and the trailing blank delimit the number, so inode 123 matches neither 1234 nor
  // 9123.
  const std::string inode_field = ":" + std::to_string(inode) + " ";
  std::string line;
  while (std::getline(in, line)) {
    if (line.find("->") != std::string::npos &&
        (line + " ").find(inode_field) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

OtherNodesLock::OtherNodesLock(const std::string& path, short type, off_t start, off_t length) {
  fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return;
  }
  // The braces zero l_pid too, which F_OFD_SETLK requires; otherwise the call fails with EINVAL.
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  if (fcntl(fd_, F_OFD_SETLK, &lock) != 0) ADD_FAILURE() << "cannot lock " << path;
}

void OtherNodesLock::Release() {
  if (fd_ >= 0) close(fd_);
  // The -1 makes a second call harmless, as the destructor calls Release again.
  fd_ = -1;
}

bool WaitsForLock(const std::string& path, OtherNodesLock& holder,
                  const std::function<void()>& op) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    ADD_FAILURE() << "no file " << path;
    return false;
  }
  std::atomic<bool> done = false;
  std::exception_ptr thrown;
  std::thread worker([&] {
    try {
      op();
    } catch (...) {
      thrown = std::current_exception();
    }
    done = true;
  });
  bool waited = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done) {
    if (WaiterListed(st.st_ino)) {
      waited = true;
      break;
    }
    if (std::chrono::steady_clock::now() > give_up) {
      ADD_FAILURE() << "the operation neither finished nor waited for a lock on " << path;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // This must come before the join: a worker blocked on this lock would otherwise never end.
  holder.Release();
  worker.join();
  if (thrown) std::rethrow_exception(thrown);
  return waited;
}

}  // namespace morvek::testing
