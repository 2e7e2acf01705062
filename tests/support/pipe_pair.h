// The caller's end of a comm port on two pipes, for the tests of the ports and their wires.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace morvek::testing {

// Two pipes: the game reads `to_game` and writes `from_game`.
struct PipePair {
  PipePair() {
    if (pipe(to_game) != 0 || pipe(from_game) != 0) throw std::runtime_error("pipe failed");
  }
  ~PipePair() {
    for (int fd : {to_game[0], to_game[1], from_game[0], from_game[1]}) {
      if (fd >= 0) close(fd);
    }
  }
  PipePair(const PipePair&) = delete;
  PipePair& operator=(const PipePair&) = delete;

  // The caller stops sending (the game reads the end of its input).
  void CloseCallerInput() {
    close(to_game[1]);
    to_game[1] = -1;
  }
  // The caller stops reading (the game's writes find no reader).
  void CloseCallerOutput() {
    close(from_game[0]);
    from_game[0] = -1;
  }
  // What the game has written so far and the caller has not yet read.
  std::string ReadSent() {
    std::string out;
    char buffer[4096];
    fcntl(from_game[0], F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(from_game[0], buffer, sizeof buffer)) > 0;) {
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

  int to_game[2] = {-1, -1};
  int from_game[2] = {-1, -1};
};

// Queues every byte of `bytes` on the port.
inline void SendAll(CommPort& port, std::string_view bytes) {
  for (const char c : bytes) port.SendByte(static_cast<std::uint8_t>(c));
}

}  // namespace morvek::testing
