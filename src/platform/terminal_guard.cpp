#include "platform/terminal_guard.h"

#include <curses.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace morvek {

namespace {

// Process-wide by nature: atexit and signal handlers can only reach static storage.
struct Saved {
  int fd = -1;
  termios mode{};
};
constexpr int kSlots = 4;
Saved saved[kSlots];
bool hooks_armed = false;
volatile sig_atomic_t curses_active = 0;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Only async-signal-safe calls here.
void RestoreModes() {
  for (const Saved& s : saved) {
    if (s.fd >= 0) tcsetattr(s.fd, TCSANOW, &s.mode);
  }
}

extern "C" void OnFatalSignal(int sig) {
  RestoreModes();
  signal(sig, SIG_DFL);
  raise(sig);
}

extern "C" void AtExit() { RestoreAllTerminals(); }

void ArmHooks() {
  if (hooks_armed) return;
  hooks_armed = true;
  std::atexit(AtExit);
  for (int sig : kFatalSignals) {
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    // A handler already there (a sanitizer's, say) is left alone.
    if (old.sa_handler == SIG_DFL) sigaction(sig, &action, nullptr);
  }
}

}  // namespace

void GuardTerminal(int fd) {
  if (fd < 0 || !isatty(fd)) return;
  for (const Saved& s : saved) {
    if (s.fd == fd) return;
  }
  for (Saved& s : saved) {
    if (s.fd >= 0) continue;
    if (tcgetattr(fd, &s.mode) != 0) return;
    s.fd = fd;
    ArmHooks();
    return;
  }
}

void RestoreTerminal(int fd) {
  for (Saved& s : saved) {
    if (s.fd != fd) continue;
    tcsetattr(s.fd, TCSANOW, &s.mode);
    s.fd = -1;
  }
}

void GuardCurses(bool active) {
  curses_active = active ? 1 : 0;
  if (active) ArmHooks();
}

void RestoreAllTerminals() {
  if (curses_active) {
    curses_active = 0;
    endwin();
  }
  RestoreModes();
  for (Saved& s : saved) s.fd = -1;
}

}  // namespace morvek
