/*
 * Carries the caller over descriptors that it does not close itself, switching a terminal input to
 * raw mode on request. Close and the destructor both flush first, then put the old mode back.
 */
#include "platform/stdio_port.h"

#include <termios.h>
#include <unistd.h>

#include "platform/terminal_guard.h"

namespace morvek {

StdioPort::~StdioPort() {
  Flush();
  RestoreMode();
}

bool StdioPort::Open() {
  FdPort::Open();
  // Pipes and sockets need no mode change, and mode_changed_ keeps a second Open from guarding a
  // terminal that is already raw.
  if (!raw_terminal_ || mode_changed_ || in_fd_ < 0 || !isatty(in_fd_)) return true;
  termios mode{};
  if (tcgetattr(in_fd_, &mode) != 0) return true;
  GuardTerminal(in_fd_);
  mode.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  mode.c_oflag &= ~OPOST;
  mode.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cflag &= ~(CSIZE | PARENB);
  mode.c_cflag |= CS8;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  mode_changed_ = tcsetattr(in_fd_, TCSANOW, &mode) == 0;
  return true;
}

void StdioPort::Close() {
  Flush();
  RestoreMode();
}

void StdioPort::RestoreMode() {
  if (!mode_changed_) return;
  // Cleared first, so the destructor after Close restores nothing twice.
  mode_changed_ = false;
  RestoreTerminal(in_fd_);
}

}  // namespace morvek
