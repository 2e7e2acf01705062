// A real serial line, for a port that fossil.cfg in the game directory maps to a device
// (the sysop's file of ports and devices keeps the name it has always had).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/fd_port.h"

namespace morvek {

// The device that the lines of fossil.cfg give for `port` (0-based: "COM2 = /dev/ttyS1"
// names port 1), or nullopt. Blank lines and lines starting with '#' or ';' are skipped;
// the first line for a port counts.
std::optional<std::string> FossilDevice(const std::vector<std::string>& lines, int port);

class SerialPort : public FdPort {
 public:
  explicit SerialPort(std::string device) : FdPort(-1, -1), device_(std::move(device)) {}
  ~SerialPort() override;

  // Opens the device in a raw 8N1 mode with RTS/CTS and XON/XOFF flow control; false when
  // it cannot be opened. The line is not hung up on close: the BBS keeps the caller.
  bool Open() override;
  // Sets the line to `bps` when that is a speed the line knows; otherwise (a locked port,
  // a speed such as 14400 or 0) leaves it as it is. The parameter byte's 8N1 is what Open
  // has set already.
  void SetLineSpeed(std::uint32_t bps, std::uint8_t parameter_byte) override;
  void Close() override;
  // A line with modem signals is looked at every kCarrierPollMs while a wait blocks: the
  // line is opened with CLOCAL, so a dropped carrier-detect signal wakes no poll.
  int CarrierPollMs() const override { return modem_lines_ ? kCarrierPollMs : -1; }
  static constexpr int kCarrierPollMs = 100;

 protected:
  // The DCD line.
  bool LineCarrier() override;

 private:
  std::string device_;
  int fd_ = -1;
  bool modem_lines_ = false;  // TIOCMGET answers: the carrier can be read
};

}  // namespace morvek
