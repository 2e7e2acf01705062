#include "platform/fd_port.h"

#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include "platform/hangup_signals.h"

namespace morvek {

namespace {

// Bytes read ahead, and bytes queued before a write is forced, at most.
constexpr std::size_t kMaxInput = 65536;
constexpr std::size_t kMaxOutput = 65536;
// The most one read() takes.
constexpr std::size_t kReadChunk = 16384;

using SteadyClock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kWriteCheck{100};

extern "C" void OnWriteTimer(int) {}

// A blocking write that poll() called ready can still block when the caller's side has less
// room than the write holds (a pipe, a socket, a pty). While one is under way a timer rings
// every kWriteCheck, and at the latest when the write is to give up, without SA_RESTART, so
// that the write returns what it took (or EINTR) and the stall limit is counted again from
// the last byte that moved. Nothing else can tell how far a blocked write has got, so this is
// the one wait that ticks; it happens only while the caller is not reading.
class WriteTimer {
 public:
  explicit WriteTimer(SteadyClock::time_point give_up) {
    static const bool installed = [] {
      struct sigaction action {};
      action.sa_handler = OnWriteTimer;
      sigemptyset(&action.sa_mask);
      action.sa_flags = 0;
      return sigaction(SIGALRM, &action, nullptr) == 0;
    }();
    const auto left =
        std::chrono::duration_cast<std::chrono::microseconds>(give_up - SteadyClock::now());
    armed_ = installed && Set(std::max<std::int64_t>(left.count(), 1000));
  }
  ~WriteTimer() {
    if (armed_) Set(0);
  }
  WriteTimer(const WriteTimer&) = delete;
  WriteTimer& operator=(const WriteTimer&) = delete;

 private:
  static bool Set(std::int64_t us) {
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(us / 1000000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(us % 1000000);
    return setitimer(ITIMER_REAL, &timer, nullptr) == 0;
  }
  bool armed_ = false;
};

// Waits on `fd` for `events`, or a hang-up signal, for at most `ms` (-1: no limit). The
// caller looks at HangupCount() again after it.
void WaitOn(int fd, short events, int ms) {
  pollfd p[2] = {{fd, events, 0}, {HangupWakeFd(), POLLIN, 0}};
  if (poll(p, p[1].fd >= 0 ? 2 : 1, ms) > 0 && p[1].revents != 0) ClearHangupWake();
}

}  // namespace

FdPort::~FdPort() = default;

bool FdPort::Open() {
  InstallHangupHandlers();
  hangups_at_open_ = has_hangup_baseline_ ? hangup_baseline_ : HangupCount();
  if (wire_) wire_->Start(wire_out_);
  return true;
}

void FdPort::SetTimeLeft(double seconds) {
  const auto left = std::chrono::duration<double>(std::max(seconds, 0.0));
  session_end_ = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(left);
}

void FdPort::SendByte(std::uint8_t b) {
  if (lost_ || out_fd_ < 0) return;
  out_.push_back(static_cast<char>(b));
  if (out_.size() >= kMaxOutput) Flush();
}

void FdPort::SendBytes(std::string_view bytes) {
  if (lost_ || out_fd_ < 0) return;
  out_ += bytes;
  if (out_.size() >= kMaxOutput) Flush();
}

void FdPort::Flush() {
  if (!out_.empty()) {
    if (lost_ || out_fd_ < 0) {
      // nobody to send it to
    } else if (wire_) {
      wire_->Encode(out_, wire_out_);
    } else if (wire_out_.empty()) {
      wire_out_.swap(out_);
    } else {
      wire_out_ += out_;
    }
    out_.clear();
  }
  WriteOut();
}

void FdPort::WriteOut() {
  if (lost_ || out_fd_ < 0) {
    wire_out_.clear();
    return;
  }
  if (wire_out_.empty()) return;
  line_seen_ = false;
  input_looked_ = false;
  std::size_t done = 0;
  auto give_up = std::min(SteadyClock::now() + stall_limit_, session_end_);
  while (done < wire_out_.size() && !lost_) {
    if (HangupCount() != hangups_at_open_) {
      lost_ = true;
      break;
    }
    // Only a descriptor with room is written to, and only while the caller still reads.
    pollfd p{out_fd_, POLLOUT, 0};
    const int ready = poll(&p, 1, 0);
    if (ready < 0 && errno != EINTR) {
      lost_ = true;
      break;
    }
    if (ready > 0 && (p.revents & (POLLERR | POLLNVAL))) {
      lost_ = true;
      break;
    }
    if (ready <= 0) {
      const auto now = SteadyClock::now();
      if (now >= give_up) {
        lost_ = true;
        stalled_ = true;
        break;
      }
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - now);
      std::int64_t ms = std::min<std::int64_t>(wait.count() + 1, std::numeric_limits<int>::max());
      if (CarrierPollMs() >= 0) ms = std::min<std::int64_t>(ms, CarrierPollMs());
      WaitOn(out_fd_, POLLOUT, static_cast<int>(ms));
      continue;
    }
    ssize_t n;
    {
      const WriteTimer timer(std::min(give_up, SteadyClock::now() + kWriteCheck));
      n = write(out_fd_, wire_out_.data() + done, wire_out_.size() - done);
    }
    ++write_calls_;
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      give_up = std::min(SteadyClock::now() + stall_limit_, session_end_);
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      continue;
    } else {
      lost_ = true;  // EPIPE, EIO, a closed descriptor: the caller is gone
    }
  }
  line_seen_ = !lost_;
  wire_out_.clear();
}

void FdPort::Pump() {
  if (lost_ || in_fd_ < 0) return;
  if (in_head_ == in_.size()) {
    in_.clear();
    in_head_ = 0;
  }
  const std::size_t queued = in_.size() - in_head_;
  if (queued >= kMaxInput) return;
  const bool looked = std::exchange(input_looked_, false);
  if (!input_ready_) {
    if (looked) return;
    pollfd p{in_fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || p.revents == 0) return;
    if (p.revents & POLLNVAL) {
      lost_ = true;
      return;
    }
  }
  input_ready_ = false;
  // Never more than the queue has room for: what a caller types ahead is kept whole up to
  // the bound, and the rest waits on his side of the line until the door has read so far.
  char buffer[kReadChunk];
  const ssize_t n = read(in_fd_, buffer, std::min(sizeof buffer, kMaxInput - queued));
  if (n > 0 && wire_) {
    // Replies to the caller's negotiation go out with the next flush.
    wire_->Decode(std::string_view(buffer, static_cast<std::size_t>(n)), in_, wire_out_);
    if (wire_->Broken()) lost_ = true;
    // No layer makes more of its input than it was given; should one, the bound still holds.
    if (in_.size() - in_head_ > kMaxInput) in_.resize(in_head_ + kMaxInput);
    // A caller who keeps asking and never reads the answers is held to the stall rule.
    if (wire_out_.size() >= kMaxOutput) WriteOut();
  } else if (n > 0) {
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
    if (!wire_out_.empty()) WriteOut();
    WaitOn(in_fd_, POLLIN, CarrierPollMs());
    line_seen_ = input_looked_ = false;
  }
  return static_cast<std::uint8_t>(in_[in_head_++]);
}

bool FdPort::CarrierPresent() {
  if (lost_) return false;
  if (HangupCount() != hangups_at_open_ || !LineCarrier()) {
    lost_ = true;
    return false;
  }
  // A hung-up input counts once what it still holds has been read, and a failed output shows
  // at the next write: while input is queued there is nothing to look at (and a caller who
  // types ahead, or floods, costs no system call a key).
  if (in_head_ < in_.size()) return true;
  input_looked_ = false;
  if (std::exchange(line_seen_, false)) return true;
  // One look for a hang-up and for input both: what it finds readable is read without a
  // poll of its own, and what it finds empty is not looked at again by the next read.
  pollfd p[2] = {{in_fd_, POLLIN, 0}, {out_fd_, 0, 0}};
  const int ready = poll(p, 2, 0);
  input_looked_ = ready == 0 || (ready > 0 && p[0].revents == 0);
  if (ready > 0 && (p[0].revents & POLLIN)) input_ready_ = true;
  if (ready > 0) {
    const short gone = POLLHUP | POLLERR | POLLNVAL;
    if ((p[0].revents & gone) && in_fd_ >= 0) {
      Pump();
      if (in_head_ == in_.size() && (p[0].revents & (POLLERR | POLLNVAL))) lost_ = true;
    }
    if ((p[1].revents & (POLLERR | POLLNVAL)) && out_fd_ >= 0) lost_ = true;
  }
  line_seen_ = ready >= 0 && !lost_;
  return !lost_;
}

int FdPort::PollFd() const {
  if (lost_ || in_fd_ < 0 || in_.size() - in_head_ >= kMaxInput) return -1;
  return in_fd_;
}

}  // namespace morvek
