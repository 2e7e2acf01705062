/*
 * Checks the two comm ports, StdioPort and SerialPort, against pipes and pseudo-terminals, along
 * with the lookup of a port's device in configuration lines. Output is queued by sending and
 * leaves at Flush; input is read byte by byte until it ends. A closed peer, a failed write or a
 * hang-up signal all surface as a lost carrier, not as an error the caller must handle. Terminal
 * settings are compared before, during and after a port's life, so a port has to be opened before
 * its mode means anything and destroyed before the old mode is back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/hangup_signals.h"
#include "platform/serial_port.h"
#include "platform/stdio_port.h"
#include "support/pipe_pair.h"

namespace morvek {
namespace {

using testing::PipePair;
using testing::SendAll;

TEST(StdioPortTest, OutputWaitsForFlushAndGoesOutInOneWrite) {
  PipePair pipes;
  StdioPort port(pipes.to_game[0], pipes.from_game[1]);
  ASSERT_TRUE(port.Open());
  std::string screen;
  // All 256 values go through, so a port that altered or dropped a control byte or a high byte
  // would fail the comparison below.
  for (int i = 0; i < 256; ++i) screen += static_cast<char>(i);
  SendAll(port, screen);
  EXPECT_EQ(pipes.ReadSent(), "") << "nothing is written before the flush";
  port.Flush();
  EXPECT_EQ(pipes.ReadSent(), screen);
  EXPECT_EQ(port.WriteCalls(), 1u);
  port.Flush();
  EXPECT_EQ(port.WriteCalls(), 1u) << "an empty flush writes nothing";
}

TEST(StdioPortTest, InputByteByByteThenEndOfInputIsCarrierLoss) {
  PipePair pipes;
  StdioPort port(pipes.to_game[0], pipes.from_game[1]);
  ASSERT_TRUE(port.Open());
  EXPECT_FALSE(port.ByteWaiting());
  EXPECT_TRUE(port.CarrierPresent());
  // The literal is split because "\xffa" would be read as one hex escape, and the length is given
  // because the first byte is NUL.
  ASSERT_EQ(write(pipes.to_game[1],
                  "\x00\xff"
                  "a",
                  3),
            3);
  pipes.CloseCallerInput();
  // What the caller typed before hanging up is still delivered.
  EXPECT_TRUE(port.CarrierPresent());
  ASSERT_TRUE(port.ByteWaiting());
  EXPECT_EQ(port.ReceiveByte(), 0x00);
  EXPECT_EQ(port.ReceiveByte(), 0xFF);
  EXPECT_EQ(port.ReceiveByte(), 'a');
  EXPECT_FALSE(port.ByteWaiting());
  EXPECT_FALSE(port.CarrierPresent());
  EXPECT_EQ(port.PollFd(), -1);
  // A real NUL byte was also returned as 0 above, so the return value alone cannot tell data from
  // a lost carrier; CarrierPresent decides.
  EXPECT_EQ(port.ReceiveByte(), 0) << "a receive without a carrier does not block";
}

TEST(StdioPortTest, FailedWriteIsCarrierLossNotACrash) {
  PipePair pipes;
  StdioPort port(pipes.to_game[0], pipes.from_game[1]);
  ASSERT_TRUE(port.Open());  // ignores SIGPIPE
  // With the read end closed, the next write fails with EPIPE and raises SIGPIPE, whose default
  // action would end the whole test program.
  pipes.CloseCallerOutput();
  SendAll(port, "hello");
  port.Flush();
  EXPECT_FALSE(port.CarrierPresent());
  SendAll(port, "more");
  port.Flush();  // no further writes once the carrier is gone
}

TEST(StdioPortTest, HangUpSignalsOnlyMarkTheCarrier) {
  for (int sig : {SIGHUP, SIGTERM}) {
    PipePair pipes;
    StdioPort port(pipes.to_game[0], pipes.from_game[1]);
    ASSERT_TRUE(port.Open());
    ASSERT_TRUE(port.CarrierPresent());
    SendAll(port, "unsent");
    // raise() returns after the handler has run in this thread, so the check on the next line
    // needs no waiting. By default either signal would end the process.
    raise(sig);  // the process lives on
    EXPECT_FALSE(port.CarrierPresent()) << strsignal(sig);
    port.Flush();
    EXPECT_EQ(pipes.ReadSent(), "") << "nothing is written to a caller who has gone";

    // A port opened after the signal starts with its carrier.
    PipePair later;
    StdioPort next(later.to_game[0], later.from_game[1]);
    next.Open();
    EXPECT_TRUE(next.CarrierPresent());

    // The program's port counts from its start: a hang-up during start-up, before the
    // port was opened, is a lost carrier as soon as it opens.
    const std::uint32_t at_start = HangupCount();
    raise(sig);
    PipePair early;
    StdioPort port_of_the_run(early.to_game[0], early.from_game[1]);
    // Must precede Open. The start value was taken before the raise, so that signal counts against
    // this port, while the port above, opened after a signal without such a value, starts with its
    // carrier.
    port_of_the_run.CountHangupsFrom(at_start);
    port_of_the_run.Open();
    EXPECT_FALSE(port_of_the_run.CarrierPresent()) << strsignal(sig);
  }
}

// A hang-up that comes while the port blocks for a byte ends the wait, on whichever thread
// the signal lands.
TEST(StdioPortTest, AHangUpWakesAWaitForAByte) {
  using namespace std::chrono_literals;
  PipePair pipes;
  StdioPort port(pipes.to_game[0], pipes.from_game[1]);
  ASSERT_TRUE(port.Open());
  // The delay lets the main thread reach the blocking receive first. kill() addresses the process,
  // so the kernel may deliver the signal to either thread.
  std::thread signaller([] {
    std::this_thread::sleep_for(100ms);
    kill(getpid(), SIGHUP);
  });
  EXPECT_EQ(port.ReceiveByte(), 0);  // no byte comes: only the hang-up ends this
  EXPECT_FALSE(port.CarrierPresent());
  signaller.join();
}

// A pseudo-terminal as a BBS gives one: the game on the slave side.
struct Pty {
  // The slave can be opened only after grantpt and unlockpt. O_NOCTTY keeps the pty from becoming
  // the controlling terminal of the test process.
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
  }
  // A test that closes an end itself sets the member to -1, and that end is then skipped here.
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  // Reads the settings through the test's own slave descriptor. They belong to the terminal, not
  // to a descriptor, so changes made by a port through another one show up here too.
  termios Mode() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
  int master, slave;
};

TEST(StdioPortTest, TerminalIsRawWhileOpenAndRestoredAfter) {
  Pty pty;
  const termios before = pty.Mode();
  // A precondition: if the pty were not in line mode to begin with, finding ICANON off later would
  // prove nothing.
  ASSERT_TRUE(before.c_lflag & ICANON);
  {
    StdioPort port(pty.slave, pty.slave);
    ASSERT_TRUE(port.Open());
    const termios raw = pty.Mode();
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON | ISTRIP));
    EXPECT_FALSE(raw.c_oflag & OPOST);
    EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));

    // 8-bit clean both ways, no echo, Ctrl-C is a byte.
    ASSERT_EQ(write(pty.master, "\x03\r\xb0", 3), 3);
    std::string got;
    while (got.size() < 3) got += static_cast<char>(port.ReceiveByte());
    EXPECT_EQ(got, "\x03\r\xb0");
    SendAll(port, "\r\n\xdb");
    port.Flush();
    char out[8] = {};
    // Three bytes also prove that output processing is off: with newline translation the LF would
    // gain a CR and four bytes would arrive.
    EXPECT_EQ(read(pty.master, out, sizeof out), 3);
    EXPECT_EQ(std::string(out, 3), "\r\n\xdb");
  }
  // The port was destroyed at the end of the inner block, which is what puts the settings back.
  const termios after = pty.Mode();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST(StdioPortTest, ClosedPtyMasterIsCarrierLoss) {
  Pty pty;
  StdioPort port(pty.slave, pty.slave);
  ASSERT_TRUE(port.Open());
  close(pty.master);
  // Keeps the destructor from closing the same number again, when it might already belong to
  // another file.
  pty.master = -1;
  EXPECT_FALSE(port.ByteWaiting());
  EXPECT_FALSE(port.CarrierPresent());
}

TEST(FossilConfigTest, PortsMapToDevices) {
  const std::vector<std::string> lines = {
      "# ports of this node",
      "",
      "COM2 = /dev/ttyUSB0",
      "  com1=/dev/ttyS0  ",
      "; COM3 = /dev/commented",
      "COM3 /dev/no-equals",
      "COM0 = /dev/not-a-port",
      "COMX = /dev/not-a-number",
      "COM2 = /dev/second-line-for-com2",
      "COM12 = /dev/ttyS11",
  };
  struct Case {
    int port;
    std::optional<std::string> device;
  };
  // Ports count from 0 and COM names from 1, so port 0 is COM1 and port 11 is COM12. Port 1 gets
  // the first of the COM2 lines. Port 2 finds COM3 only in a comment and in a line without an
  // equals sign. Port -1 would match COM0, which is refused.
  const Case cases[] = {
      {1, "/dev/ttyUSB0"}, {0, "/dev/ttyS0"},   {2, std::nullopt},
      {-1, std::nullopt},  {11, "/dev/ttyS11"}, {3, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(FossilDevice(lines, c.port), c.device) << c.port;
}

TEST(SerialPortTest, MissingDeviceIsNoDriver) {
  SerialPort port("/nonexistent/ttyS9");
  EXPECT_FALSE(port.Open());
}

TEST(SerialPortTest, LineIsRaw8N1WithFlowControlAndLeftAsFound) {
  Pty pty;
  const termios before = pty.Mode();
  {
    // The port opens the slave by name with its own descriptor. The test's slave stays open, so
    // the mode can still be read after the port has gone.
    SerialPort port(ptsname(pty.master));
    ASSERT_TRUE(port.Open());
    port.SetLineSpeed(9600, 0xE3);
    // The pty shows the mode the port set on the line.
    const termios mode = pty.Mode();
    EXPECT_FALSE(mode.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_TRUE(mode.c_cflag & CRTSCTS);
    EXPECT_TRUE(mode.c_iflag & IXON);
    EXPECT_TRUE(mode.c_iflag & IXOFF);
    EXPECT_FALSE(mode.c_cflag & HUPCL) << "leaving the door must not hang up the caller";
    EXPECT_EQ(cfgetospeed(&mode), static_cast<speed_t>(B9600));
    port.SetLineSpeed(14400, 0x43);  // no such line speed: left as it was
    const termios unchanged = pty.Mode();
    EXPECT_EQ(cfgetospeed(&unchanged), static_cast<speed_t>(B9600));

    SendAll(port, "hi");
    port.Flush();
    char out[4] = {};
    EXPECT_EQ(read(pty.master, out, sizeof out), 2);
  }
  const termios after = pty.Mode();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  // On Linux this field holds the speed, the hardware flow control and the hang-up-on-close bit,
  // so one comparison covers all three.
  EXPECT_EQ(after.c_cflag, before.c_cflag);
}

}  // namespace
}  // namespace morvek
