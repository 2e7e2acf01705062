// Reading a child program's output without blocking, for the tests and benchmarks that run
// the built programs on pipes or pseudo-terminals.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace morvek::testing {

inline void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Appends what can be read now; false once the descriptor has reached its end (a
// pseudo-terminal whose other side is gone says EIO).
inline bool Drain(int fd, std::string& into) {
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN;
  }
}

}  // namespace morvek::testing
