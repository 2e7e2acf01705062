/*
 * Keeps in static storage what it takes to undo a terminal's changed state and to remove one
 * socket file, and uses it at exit or on a fatal signal. The Guard functions record state and arm
 * the hooks; RestoreTerminal and ForgetSocketFile drop it again. At exit, RestoreAllTerminals can
 * run endwin(), while OnFatalSignal writes a leave sequence that was stored beforehand. Both paths
 * remove the socket file first and put the saved modes back last.
 */
#include "platform/terminal_guard.h"

#include <curses.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace morvek {

namespace {

// Process-wide by nature: atexit and signal handlers can only reach static storage.
struct Saved {
  // A negative fd marks a free slot, which RestoreModes skips and GuardTerminal may take.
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
volatile sig_atomic_t socket_guarded = 0;
int socket_dir_fd = -1;
char socket_name[108] = {};
ino_t socket_inode = 0;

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

// fstatat and unlinkat are async-signal-safe.
void RemoveSocketFile() {
  if (!socket_guarded) return;
  // Cleared before the removal, so that a signal arriving during the exit path does not start it a
  // second time.
  socket_guarded = 0;
  struct stat st;
  if (fstatat(socket_dir_fd, socket_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode) &&
      st.st_ino == socket_inode) {
    unlinkat(socket_dir_fd, socket_name, 0);
  }
}

extern "C" void OnFatalSignal(int sig) {
  RemoveSocketFile();
  LeaveCursesFromSignal();
  RestoreModes();
  // With the default action back in place, the raised signal ends the process, and its parent sees
  // the true cause.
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
    // The mode is read before fd marks the slot as used, so RestoreModes cannot apply a slot
    // without a saved mode. When all four slots are taken, the terminal is not remembered.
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
    // A sequence of 128 bytes or more is not stored at all: a signal then writes nothing rather
    // than a cut escape sequence.
    if (length < sizeof leave_curses) {
      std::memcpy(leave_curses, leave_sequence, length);
      leave_curses_length = length;
    }
  }
  curses_active = 1;
  ArmHooks();
}

void GuardSocketFile(int dir_fd, const char* name, ino_t inode) {
  // The flag stays down while name, directory and inode change, so a signal in between cannot act
  // on a half-written record.
  socket_guarded = 0;
  const std::size_t length = std::strlen(name);
  if (dir_fd < 0 || length >= sizeof socket_name) return;
  std::memcpy(socket_name, name, length + 1);
  socket_dir_fd = dir_fd;
  socket_inode = inode;
  socket_guarded = 1;
  ArmHooks();
}

void ForgetSocketFile() { socket_guarded = 0; }

void RestoreAllTerminals() {
  RemoveSocketFile();
  if (curses_active) {
    curses_active = 0;
    endwin();
  }
  // Comes after endwin(), which sets terminal modes itself, so that the modes saved before curses
  // started have the last word.
  RestoreModes();
  for (Saved& s : saved) s.fd = -1;
}

}  // namespace morvek
