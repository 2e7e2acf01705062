#include "platform/fd_port.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/hangup_signals.h"

namespace morvek {

namespace {

// Bytes read ahead, and bytes queued before a write is forced, at most.
constexpr std::size_t kMaxInput = 65536;
constexpr std::size_t kMaxOutput = 65536;
constexpr int kWaitMs = 100;

}  // namespace

bool FdPort::Open() {
  InstallHangupHandlers();
  hangups_at_open_ = has_hangup_baseline_ ? hangup_baseline_ : HangupCount();
  return true;
}

void FdPort::SendByte(std::uint8_t b) {
  if (lost_ || out_fd_ < 0) return;
  out_.push_back(static_cast<char>(b));
  if (out_.size() >= kMaxOutput) Flush();
}

void FdPort::Flush() {
  std::size_t done = 0;
  while (done < out_.size() && !lost_) {
    if (HangupCount() != hangups_at_open_) {
      lost_ = true;
      break;
    }
    const ssize_t n = write(out_fd_, out_.data() + done, out_.size() - done);
    ++write_calls_;
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{out_fd_, POLLOUT, 0};
      poll(&p, 1, kWaitMs);
    } else {
      lost_ = true;  // EPIPE, EIO, a closed descriptor: the caller is gone
    }
  }
  out_.clear();
}

void FdPort::Pump() {
  if (lost_ || in_fd_ < 0) return;
  if (in_head_ == in_.size()) {
    in_.clear();
    in_head_ = 0;
  }
  if (in_.size() - in_head_ >= kMaxInput) return;
  pollfd p{in_fd_, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0 || p.revents == 0) return;
  if (p.revents & POLLNVAL) {
    lost_ = true;
    return;
  }
  char buffer[4096];
  const ssize_t n = read(in_fd_, buffer, sizeof buffer);
  if (n > 0) {
    in_.append(buffer, static_cast<std::size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
    lost_ = true;  // end of input, or the line hung up (EIO on a terminal)
  }
}

bool FdPort::ByteWaiting() {
  if (in_head_ == in_.size()) Pump();
  return in_head_ < in_.size();
}

std::uint8_t FdPort::ReceiveByte() {
  while (in_head_ == in_.size()) {
    if (!CarrierPresent()) return 0;
    Pump();
    if (in_head_ < in_.size()) break;
    if (in_fd_ < 0) return 0;
    pollfd p{in_fd_, POLLIN, 0};
    poll(&p, 1, kWaitMs);
  }
  return static_cast<std::uint8_t>(in_[in_head_++]);
}

bool FdPort::CarrierPresent() {
  if (lost_) return false;
  if (HangupCount() != hangups_at_open_ || !LineCarrier()) {
    lost_ = true;
    return false;
  }
  // A hung-up input counts once what it still holds has been read; a failed output at
  // once.
  pollfd p[2] = {{in_fd_, 0, 0}, {out_fd_, 0, 0}};
  if (poll(p, 2, 0) > 0) {
    const short gone = POLLHUP | POLLERR | POLLNVAL;
    if ((p[0].revents & gone) && in_fd_ >= 0) {
      Pump();
      if (in_head_ == in_.size() && (p[0].revents & (POLLERR | POLLNVAL))) lost_ = true;
    }
    if ((p[1].revents & (POLLERR | POLLNVAL)) && out_fd_ >= 0) lost_ = true;
  }
  return !lost_;
}

int FdPort::PollFd() const {
  if (lost_ || in_fd_ < 0 || in_.size() - in_head_ >= kMaxInput) return -1;
  return in_fd_;
}

}  // namespace morvek
