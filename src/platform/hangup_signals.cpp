#include "platform/hangup_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace morvek {

namespace {

// Process-wide by nature: a signal handler can only reach static storage.
volatile std::sig_atomic_t hangups = 0;
volatile std::sig_atomic_t installed = 0;
// The self-pipe that wakes a poll: the handler writes to [1], waits poll [0].
int wake_pipe[2] = {-1, -1};

extern "C" void OnHangup(int) {
  hangups = hangups + 1;
  if (wake_pipe[1] >= 0) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(wake_pipe[1], &byte, 1);  // full: awake anyway
    errno = saved;
  }
}

}  // namespace

void InstallHangupHandlers() {
  if (installed) return;
  installed = 1;
  int p[2];
  if (pipe2(p, O_NONBLOCK | O_CLOEXEC) == 0) {
    wake_pipe[0] = p[0];
    wake_pipe[1] = p[1];
  }
  struct sigaction action {};
  action.sa_handler = OnHangup;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

std::uint32_t HangupCount() { return static_cast<std::uint32_t>(hangups); }

int HangupWakeFd() { return wake_pipe[0]; }

void ClearHangupWake() {
  if (wake_pipe[0] < 0) return;
  char buffer[64];
  while (read(wake_pipe[0], buffer, sizeof buffer) > 0) {
  }
}

}  // namespace morvek
