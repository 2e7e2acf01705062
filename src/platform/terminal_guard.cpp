#include "platform/terminal_guard.h"

#include <curses.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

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
int curses_fd = -1;
char leave_curses[128] = {};
std::size_t leave_curses_length = 0;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS,  SIGFPE, SIGILL, SIGABRT,
                                 SIGHUP,  SIGTERM, SIGINT, SIGQUIT};

// Only async-signal-safe calls here.
void RestoreModes() {
  for (const Saved& s : saved) {
    if (s.fd >= 0) tcsetattr(s.fd, TCSANOW, &s.mode);
  }
}

void LeaveCursesFromSignal() {
  if (!curses_active || curses_fd < 0 || leave_curses_length == 0) return;
  [[maybe_unused]] const ssize_t n = write(curses_fd, leave_curses, leave_curses_length);
}

extern "C" void OnFatalSignal(int sig) {
  LeaveCursesFromSignal();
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

void GuardCurses(bool active, int fd, const char* leave_sequence) {
  curses_active = 0;
  leave_curses_length = 0;
  curses_fd = fd;
  if (!active) return;
  if (leave_sequence != nullptr) {
    const std::size_t length = std::strlen(leave_sequence);
    if (length < sizeof leave_curses) {
      std::memcpy(leave_curses, leave_sequence, length);
      leave_curses_length = length;
    }
  }
  curses_active = 1;
  ArmHooks();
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
