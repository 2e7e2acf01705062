// A caller on a TCP connection over the loopback, as socat, inetd or a systemd socket hands
// one to the door: the built `morvek` runs in a game directory with the accepted socket for
// its standard input and output, and the test holds the caller's end.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness.h"

namespace morvek::e2e {

class SocketCaller {
 public:
  // Starts `morvek` with `args` in `dir`; its standard error goes to a file there.
  SocketCaller(const GameDir& dir, const std::vector<std::string>& args);
  // Kills a program still running.
  ~SocketCaller();
  SocketCaller(const SocketCaller&) = delete;
  SocketCaller& operator=(const SocketCaller&) = delete;

  // Reads what the door sends until what came since the last text waited for holds `text`;
  // false when it has not come within `timeout_ms` or the door has closed the line.
  bool WaitFor(const std::string& text, int timeout_ms = 20000);
  // Sends `bytes`, reading what the door sends meanwhile; false when they could not all go
  // within `timeout_ms`.
  bool Send(std::string_view bytes, int timeout_ms = 20000);
  // A caller who has stopped reading: sends what of `bytes` goes without reading anything,
  // until all has gone, the line has taken nothing for `stuck_ms`, or `timeout_ms` passed.
  // Returns how many bytes went.
  std::size_t SendWithoutReading(std::string_view bytes, int stuck_ms, int timeout_ms);
  // The caller hangs up: his side of the connection ends, so that the door reads the end of
  // its input; what the door sends after it is still taken in.
  void HangUp();
  // The caller closes his end with what the door sent unread: the connection is reset, and
  // the door's next write fails.
  void CloseUnread();

  // Waits for the program to end; false when it still runs after `timeout_ms`.
  bool Ended(int timeout_ms);
  // The exit code, or -1 unless the program has ended normally.
  int exit_code() const { return exit_code_; }
  // The processor time (user and system) the program has used, in seconds, and its peak
  // resident memory in kilobytes: while it runs, as /proc tells; once ended, its final count.
  double CpuSeconds() const;
  long PeakKb() const;
  const std::string& received() const { return received_; }
  std::string Errors() const;

 private:
  void Drain();

  pid_t pid_ = -1;
  int fd_ = -1;  // the caller's end
  std::string errors_path_;
  std::string received_;
  std::size_t search_from_ = 0;
  bool ended_ = false;
  int exit_code_ = -1;
  double cpu_seconds_ = 0;
  long peak_kb_ = 0;
};

}  // namespace morvek::e2e
