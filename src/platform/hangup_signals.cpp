#include "platform/hangup_signals.h"

#include <signal.h>

#include <csignal>

namespace morvek {

namespace {

// Process-wide by nature: a signal handler can only reach static storage.
volatile std::sig_atomic_t hangups = 0;
volatile std::sig_atomic_t installed = 0;

extern "C" void OnHangup(int) { hangups = hangups + 1; }

}  // namespace

void InstallHangupHandlers() {
  if (installed) return;
  installed = 1;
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

}  // namespace morvek
