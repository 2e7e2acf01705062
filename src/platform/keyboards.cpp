#include "platform/keyboards.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/hangup_signals.h"
#include "platform/terminal_guard.h"

namespace morvek {

namespace {

// Keys typed ahead beyond this stay in the descriptor until the game takes some.
constexpr std::size_t kMaxQueued = 4096;

}  // namespace

StdinKeyboard::StdinKeyboard(int fd) : fd_(fd), hangups_at_start_(HangupCount()) {
  if (fd_ < 0) {
    ended_ = true;
    return;
  }
  if (!isatty(fd_)) return;
  termios mode{};
  if (tcgetattr(fd_, &mode) != 0) return;
  GuardTerminal(fd_);
  mode.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
  mode.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  raw_ = tcsetattr(fd_, TCSANOW, &mode) == 0;
}

StdinKeyboard::~StdinKeyboard() {
  if (raw_) RestoreTerminal(fd_);
}

void StdinKeyboard::Pump() {
  // A hang-up signal that the run counts ends the keys as the end of the input would.
  if (HangupCount() != hangups_at_start_) ended_ = true;
  if (ended_ || queue_.size() >= kMaxQueued) return;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0 || p.revents == 0) return;
  if (p.revents & POLLNVAL) {
    ended_ = true;
    return;
  }
  std::uint8_t buffer[256];
  const ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n > 0) {
    queue_.insert(queue_.end(), buffer, buffer + n);
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    ended_ = true;
  }
}

bool StdinKeyboard::KeyWaiting() {
  if (queue_.empty()) Pump();
  return !queue_.empty();
}

std::uint8_t StdinKeyboard::ReadKey() {
  if (queue_.empty()) return 0;
  const std::uint8_t key = queue_.front();
  queue_.pop_front();
  return key;
}

int StdinKeyboard::PollFd() const { return (ended_ || queue_.size() >= kMaxQueued) ? -1 : fd_; }

}  // namespace morvek
