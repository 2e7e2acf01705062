/*
 * Finds the device configured for a port and runs it as a raw serial line. Open sets the terminal
 * mode, probes for modem signals and hands the descriptor to FdPort, which does the byte traffic;
 * Close undoes this. An fd_ of -1 marks the port closed, so repeated calls to Open or Close do no
 * harm.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal_guard.h"

namespace morvek {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

speed_t SpeedConstant(std::uint32_t bps) {
  struct Speed {
    std::uint32_t bps;
    speed_t constant;
  };
  static constexpr Speed kSpeeds[] = {
      {300, B300},     {600, B600},       {1200, B1200},     {2400, B2400},
      {4800, B4800},   {9600, B9600},     {19200, B19200},   {38400, B38400},
      {57600, B57600}, {115200, B115200}, {230400, B230400},
  };
  for (const Speed& s : kSpeeds) {
    if (s.bps == bps) return s.constant;
  }
  // B0 stands for an unknown speed here. As a real setting it would hang up the line, so
  // SetLineSpeed stops on it.
  return B0;
}

}  // namespace

std::optional<std::string> FossilDevice(const std::vector<std::string>& lines, int port) {
  for (const std::string& raw : lines) {
    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = Trim(line.substr(0, eq));
    const std::string_view device = Trim(line.substr(eq + 1));
    if (name.size() < 4 || device.empty()) continue;
    // Setting bit 0x20 folds ASCII capitals to small letters, so "COM2" and "com2" both match.
    if ((name[0] | 0x20) != 'c' || (name[1] | 0x20) != 'o' || (name[2] | 0x20) != 'm') continue;
    int number = 0;
    bool digits = true;
    for (char c : name.substr(3)) {
      // Testing before the multiplication keeps the number at 9999 or below, so a long run of
      // digits cannot overflow it.
      if (c < '0' || c > '9' || number > 999) {
        digits = false;
        break;
      }
      number = number * 10 + (c - '0');
    }
    if (!digits || number < 1) continue;
    if (number - 1 == port) return std::string(device);
  }
  return std::nullopt;
}

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open() {
  if (fd_ >= 0) return true;
  do {
    // O_NONBLOCK keeps the open from waiting for carrier, and O_NOCTTY keeps the line from
    // becoming the controlling terminal.
    fd_ = open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) return false;
  termios mode{};
  if (isatty(fd_) && tcgetattr(fd_, &mode) == 0) {
    GuardTerminal(fd_);
    cfmakeraw(&mode);
    // With HUPCL cleared, the last close does not drop the modem control lines and so does not
    // hang up the caller.
    mode.c_cflag &= ~(CSIZE | PARENB | CSTOPB | HUPCL);
    mode.c_cflag |= CS8 | CREAD | CLOCAL | CRTSCTS;
    mode.c_iflag |= IXON | IXOFF;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &mode);
  }
  int bits = 0;
  // A device that cannot answer has no carrier to read, and CarrierPollMs then asks for no
  // periodic look.
  modem_lines_ = ioctl(fd_, TIOCMGET, &bits) == 0;
  SetDescriptors(fd_, fd_);
  return FdPort::Open();
}

void SerialPort::SetLineSpeed(std::uint32_t bps, std::uint8_t) {
  const speed_t speed = SpeedConstant(bps);
  termios mode{};
  if (fd_ < 0 || speed == B0 || tcgetattr(fd_, &mode) != 0) return;
  cfsetispeed(&mode, speed);
  cfsetospeed(&mode, speed);
  // TCSADRAIN lets output already written leave at the old speed first.
  tcsetattr(fd_, TCSADRAIN, &mode);
}

void SerialPort::Close() {
  if (fd_ < 0) return;
  Flush();
  // Flush comes first because tcdrain waits only for bytes already written to the device. The base
  // class gives up the descriptor before it is closed, since the system may reuse its number.
  tcdrain(fd_);
  RestoreTerminal(fd_);
  SetDescriptors(-1, -1);
  close(fd_);
  fd_ = -1;
  modem_lines_ = false;
}

bool SerialPort::LineCarrier() {
  int bits = 0;
  // An unreadable signal counts as carrier present; otherwise a device without modem lines would
  // look hung up from the start.
  if (fd_ < 0 || ioctl(fd_, TIOCMGET, &bits) != 0) return true;
  return (bits & TIOCM_CAR) != 0;
}

}  // namespace morvek
