// The caller on standard input and output, as Linux BBS packages run native doors.
#pragma once

#include "platform/fd_port.h"

namespace morvek {

class StdioPort : public FdPort {
 public:
  // `raw_terminal`: when `in_fd` is a terminal, Open() puts it in a raw 8-bit mode (no
  // echo, no line editing, no signals from keys, no output processing) until Close() or
  // destruction.
  StdioPort(int in_fd = 0, int out_fd = 1, bool raw_terminal = true)
      : FdPort(in_fd, out_fd), in_fd_(in_fd), raw_terminal_(raw_terminal) {}
  ~StdioPort() override;

  bool Open() override;
  void Close() override;

 private:
  void RestoreMode();

  int in_fd_;
  bool raw_terminal_;
  bool mode_changed_ = false;
};

}  // namespace morvek
