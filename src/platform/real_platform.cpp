#include "platform/real_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <limits>
#include <utility>

#include "platform/hangup_signals.h"
#include "platform/headless_console.h"
#include "platform/keyboards.h"
#include "platform/serial_port.h"
#include "platform/stdio_port.h"
#include "platform/terminal_view.h"

namespace morvek {

namespace {

constexpr int kStdin = 0;
constexpr int kStdout = 1;
constexpr int kStderr = 2;

bool SameDevice(int a, int b) {
  struct stat sa, sb;
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_rdev == sb.st_rdev && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether `fd` is this process's controlling terminal. (A descriptor opened on /dev/tty is
// /dev/tty's own inode, so comparing it with the caller's pty by fstat never matches.)
bool IsControllingTerminal(int fd) { return isatty(fd) && tcgetsid(fd) != -1; }

std::int64_t MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A port for a run without a caller: it carries nothing and never loses its carrier.
class NoCallerPort : public CommPort {
 public:
  bool Open() override { return true; }
  void Close() override {}
  void SendByte(std::uint8_t) override {}
  std::uint8_t ReceiveByte() override { return 0; }
  bool ByteWaiting() override { return false; }
  bool CarrierPresent() override { return true; }
  void Flush() override {}
};

}  // namespace

RealPlatform::RealPlatform(RealPlatformOptions options) : options_(std::move(options)) {
  std::setlocale(LC_CTYPE, "");
  // With a caller, a hang-up only marks the carrier lost (for the sysop's own log-in, his
  // keyboard ends); installed before curses starts, so that curses leaves SIGTERM alone.
  // Without one, SIGHUP and SIGTERM end the run (after putting the terminal back).
  if (options_.caller_on_stdio || options_.sysop_is_caller) {
    InstallHangupHandlers();
    hangups_at_start_ = HangupCount();
  }
  files_ = MakePosixFiles();
  AttachConsole();
}

RealPlatform::~RealPlatform() {
  if (monitor_) monitor_->SendFinalFrame(screen());
  monitor_keyboard_.reset();
  monitor_.reset();
  view_.reset();
  own_keyboard_.reset();
  if (tty_fd_ >= 0) close(tty_fd_);
}

void RealPlatform::AttachConsole() {
  std::string why;
  if (!options_.caller_on_stdio) {
    if (isatty(kStdin) && isatty(kStdout)) {
      view_ = TerminalView::Start(kStdin, kStdout, &why);
    }
    if (view_) {
      console_ = view_.get();
      keyboard_ = &view_->keyboard();
      return;
    }
    headless_ = std::make_unique<HeadlessConsole>(kStderr);
    if (!why.empty()) headless_->Notice(why);
    own_keyboard_ = std::make_unique<StdinKeyboard>(kStdin);
  } else {
    tty_fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The caller's channel is a BBS's pty when that is the controlling terminal: then no
    // view is drawn, since it would land on the caller's screen.
    const bool caller_is_tty =
        IsControllingTerminal(kStdin) || IsControllingTerminal(kStdout) ||
        (tty_fd_ >= 0 && (SameDevice(tty_fd_, kStdin) || SameDevice(tty_fd_, kStdout)));
    if (tty_fd_ >= 0 && !caller_is_tty) {
      view_ = TerminalView::Start(tty_fd_, tty_fd_, &why);
    }
    const bool stderr_reaches_caller = SameFileAsCallerChannel(kStderr, kStdin, kStdout);
    if (view_) {
      console_ = view_.get();
      keyboard_ = &view_->keyboard();
      return;
    }
    if (tty_fd_ >= 0) {
      close(tty_fd_);
      tty_fd_ = -1;
    }
    headless_ = std::make_unique<HeadlessConsole>(stderr_reaches_caller ? -1 : kStderr);
    if (!why.empty()) headless_->Notice(why);
    own_keyboard_ = std::make_unique<NullKeyboard>();
  }
  console_ = headless_.get();
  keyboard_ = own_keyboard_.get();
}

void RealPlatform::AddWatcher(std::unique_ptr<ScreenWatcher> watcher,
                              std::unique_ptr<Keyboard> keys) {
  monitor_ = std::move(watcher);
  monitor_keyboard_ = std::move(keys);
  keyboard_ = monitor_keyboard_.get();
}

std::unique_ptr<CommPort> RealPlatform::MakePort(int port) {
  if (!options_.caller_on_stdio) return std::make_unique<NoCallerPort>();
  if (const auto lines = ReadTextLines(*files_, "fossil.cfg")) {
    if (auto device = FossilDevice(*lines, port)) {
      auto serial = std::make_unique<SerialPort>(std::move(*device));
      serial->CountHangupsFrom(hangups_at_start_);
      serial->SetWire(MakeWire(options_.wire));
      return serial;
    }
  }
  auto stdio = std::make_unique<StdioPort>(kStdin, kStdout, true);
  stdio->CountHangupsFrom(hangups_at_start_);
  stdio->SetWire(MakeWire(options_.wire));
  return stdio;
}

bool RealPlatform::LineJustLost(CommPort* port) {
  if (port == nullptr || port == lost_port_ || port->CarrierPresent()) return false;
  lost_port_ = port;
  return true;
}

void RealPlatform::Idle(const std::optional<LocalTime>& until, CommPort* port) {
  if (port != nullptr) port->Flush();
  console_->Show(screen());
  // The port leaves every poll once its carrier is gone, so a wait that went on would sleep
  // to its deadline (or for ever); the caller is to look at the carrier now instead.
  if (LineJustLost(port)) return;
  const std::int64_t now = MonotonicMs();
  if (monitor_) monitor_->Offer(screen(), now);
  // -1 blocks until something happens. The clock's reading is cut to the hundredth, so the
  // wait ends within the hundredth that `until` names.
  int wait_ms = -1;
  if (until) {
    const std::int64_t ms = std::clamp<std::int64_t>(MsBetween(clock_.Now(), *until), 0,
                                                     std::numeric_limits<int>::max());
    wait_ms = static_cast<int>(clock_.SteadyFor(ms));
  }
  if (port != nullptr && port->CarrierPollMs() >= 0) {
    wait_ms = wait_ms < 0 ? port->CarrierPollMs() : std::min(wait_ms, port->CarrierPollMs());
  }
  pollfd fds[4 + ScreenWatcher::kMaxPollFds];
  nfds_t count = 0;
  const int key_fd = keyboard_->PollFd();
  const int port_fd = port != nullptr ? port->PollFd() : -1;
  const int hangup_fd = HangupWakeFd();
  // A clock that is set while the wait sleeps wakes it, so that its end is looked at anew.
  const int step_fd = until ? clock_.StepFd() : -1;
  if (key_fd >= 0) fds[count++] = {key_fd, POLLIN, 0};
  if (port_fd >= 0 && port_fd != key_fd) fds[count++] = {port_fd, POLLIN, 0};
  if (hangup_fd >= 0) fds[count++] = {hangup_fd, POLLIN, 0};
  if (step_fd >= 0) fds[count++] = {step_fd, POLLIN, 0};
  const nfds_t own_count = count;
  if (monitor_) {
    count += static_cast<nfds_t>(monitor_->AddPollFds(fds + count));
    wait_ms = monitor_->WaitLimit(wait_ms, now);
  }
  if (poll(fds, count, wait_ms) <= 0) return;
  // Take in what arrived, so that input nobody asks for (or an end of input) cannot keep
  // the next poll returning at once.
  for (nfds_t i = 0; i < own_count; ++i) {
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == hangup_fd) {
      ClearHangupWake();  // counted already; the carrier checks see it
    } else if (fds[i].fd == step_fd) {
      clock_.TakeStep();
    } else if (fds[i].fd == key_fd) {
      keyboard_->KeyWaiting();
    } else if (port != nullptr) {
      port->InputReady();
      port->ByteWaiting();
      port->CarrierPresent();
    }
  }
  if (monitor_) {
    monitor_->Service(fds + own_count, static_cast<int>(count - own_count), screen(),
                      MonotonicMs());
  }
}

}  // namespace morvek
