#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <functional>
#include <string>

#include "platform/hangup_signals.h"
#include "platform/forwarding_platform.h"
#include "platform/headless_console.h"
#include "platform/real_clock.h"
#include "platform/real_platform.h"
#include "platform/stdio_port.h"
#include "platform/terminal_view.h"
#include "support/fake_platform.h"
#include "support/pipe_pair.h"

namespace morvek {
namespace {

using testing::SendAll;

TEST(Cp437TextTest, BytesShowAsTheirPcGlyphsInUtf8) {
  EXPECT_EQ(Cp437ToUtf8("plain"), "plain");
  EXPECT_EQ(Cp437ToUtf8("\xC4\xB3 \xE1\xF2"), "─│ ß≥");
  // The length is given because the view would otherwise stop at the NUL, which shows as a blank.
  // Codes below 32 have glyphs too.
  EXPECT_EQ(Cp437ToUtf8(std::string_view("\x10\x00", 2)), "► ");
  EXPECT_EQ(Cp437ToUtf8("\xDB\xB0"), "█░");
}

TEST(HeadlessConsoleTest, NoticesAreLinesOnTheDescriptor) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  HeadlessConsole console(p[1]);
  EXPECT_FALSE(console.Attached());
  console.Notice("\xFE Sorry outta time");
  console.Notice("");
  close(p[1]);
  char buffer[64] = {};
  // Both notices are already in the pipe, so one read returns them together. Each ends in a
  // newline, and an empty one is a bare newline.
  const ssize_t n = read(p[0], buffer, sizeof buffer);
  close(p[0]);
  EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), "■ Sorry outta time\n\n");

  HeadlessConsole silent(-1);
  silent.Notice("dropped");  // nothing to check but that it does not fail
}

TEST(HeadlessConsoleTest, CallerChannelIsRecognised) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  // The copy has a different number but refers to the same pipe, so a comparison of descriptor
  // numbers would miss it.
  const int shared_out = dup(out[1]);
  const int log = open("/dev/null", O_WRONLY);
  EXPECT_TRUE(SameFileAsCallerChannel(shared_out, in[0], out[1])) << "2>&1 into the caller";
  EXPECT_FALSE(SameFileAsCallerChannel(log, in[0], out[1]));
  for (int fd : {in[0], in[1], out[0], out[1], shared_out, log}) close(fd);
}

// The fake platform with the base class's own local line editor in place of the fake's.
class BaseEditorPlatform : public ForwardingPlatform {
 public:
  explicit BaseEditorPlatform(testing::FakePlatform& fake) : ForwardingPlatform(fake) {}
  std::string ReadLocalLine(std::size_t max_length) override {
    // The qualified name bypasses virtual dispatch, so the base editor itself runs, on the
    // keyboard and screen of the fake.
    return Platform::ReadLocalLine(max_length);
  }
};

// Columns and rows count from 1. The raw screen bytes are returned, without translation to UTF-8.
std::string Row(const ScreenBuffer& s, int row, int width) {
  std::string out;
  for (int col = 1; col <= width; ++col) out += static_cast<char>(s.At(col, row).ch);
  return out;
}

TEST(ReadLocalLineTest, EditsEchoesAndLimits) {
  struct Case {
    const char* name;
    std::string keys;
    std::size_t max;
    std::string line;
    std::string row1;  // first 8 columns of the screen afterwards
  };
  // An extended key arrives as a NUL and a second byte, and both must be dropped: the 0x48 would
  // otherwise show up as H. That literal is split so that B is not read as part of the hex escape,
  // and its length of 5 is given because of the NUL. Past the limit, further letters are ignored
  // until CR.
  const Case cases[] = {
      {"plain", "Bob\r", 35, "Bob", "Bob     "},
      {"backspace erases", "Bx\bob\r", 35, "Bob", "Bob     "},
      {"backspace on empty", "\b\bA\r", 35, "A", "A       "},
      {"limit", "abcdef\r", 4, "abcd", "abcd    "},
      {"extended key ignored",
       std::string("A\0\x48"
                   "B\r",
                   5),
       35, "AB", "AB      "},
      {"control keys ignored", "A\x1b\tB\r", 35, "AB", "AB      "},
      {"keyboard ends", "Al", 35, "Al", "Al      "},
  };
  for (const Case& c : cases) {
    testing::FakePlatform fake;
    fake.fake_keyboard().Type(c.keys);
    // Lets the case without a CR finish: the editor returns what it has once the keyboard ends.
    fake.fake_keyboard().EndKeys();
    BaseEditorPlatform p(fake);
    EXPECT_EQ(p.ReadLocalLine(c.max), c.line) << c.name;
    EXPECT_EQ(Row(p.screen(), 1, 8), c.row1) << c.name;
  }
  testing::FakePlatform fake;
  fake.fake_keyboard().Type("x\r");
  BaseEditorPlatform p(fake);
  p.ReadLocalLine(35);
  EXPECT_EQ(p.screen().WhereY(), 2) << "CR moves to the next line";
  EXPECT_EQ(p.screen().WhereX(), 1);
}

// A pseudo-terminal pair: the code under test gets the slave as its terminal, while the test plays
// the terminal window on the master. O_NOCTTY keeps either from becoming the controlling terminal
// of the test process.
struct Pty {
  explicit Pty(unsigned short cols, unsigned short rows) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    // The slave can be opened only after grantpt and unlockpt.
    grantpt(master);
    unlockpt(master);
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    // The struct takes rows first, the reverse of the constructor's order.
    winsize size{rows, cols, 0, 0};
    ioctl(master, TIOCSWINSZ, &size);
  }
  ~Pty() {
    close(slave);
    close(master);
  }
  // Everything the view wrote so far.
  std::string Drain() {
    std::string out;
    char buffer[8192];
    pollfd p{master, POLLIN, 0};
    // Output may come in pieces, so reading goes on until nothing has arrived for 50 ms.
    while (poll(&p, 1, 50) > 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, n);
    }
    return out;
  }
  int master, slave;
};

class TerminalViewTest : public ::testing::Test {
 protected:
  // Fixes the terminal type and a UTF-8 character set, so that the results do not depend on the
  // environment the tests are run from.
  void SetUp() override {
    setenv("TERM", "xterm", 1);
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

TEST_F(TerminalViewTest, TooSmallTerminalIsRefusedWithAReason) {
  // One row short: the next test starts a view on 80 x 25.
  Pty pty(80, 24);
  std::string why;
  EXPECT_EQ(TerminalView::Start(pty.slave, pty.slave, &why), nullptr);
  EXPECT_NE(why.find("80 x 24"), std::string::npos) << why;
  termios mode{};
  tcgetattr(pty.slave, &mode);
  // Line mode still being on shows that the refusal came before any switch to reading single keys,
  // or that the switch was undone.
  EXPECT_TRUE(mode.c_lflag & ICANON) << "the terminal is left as it was";
}

TEST_F(TerminalViewTest, DrawsGlyphsOnlyWhenChangedAndDecodesKeys) {
  Pty pty(80, 25);
  std::string why;
  auto view = TerminalView::Start(pty.slave, pty.slave, &why);
  ASSERT_NE(view, nullptr) << why;
  EXPECT_TRUE(view->Attached());
  ScreenBuffer screen;
  for (char c : std::string("\xC9\xCD\xBB Morvek")) screen.PutByte(static_cast<std::uint8_t>(c));
  view->Show(screen);
  const std::string first = pty.Drain();
  EXPECT_NE(first.find("╔═╗ Morvek"), std::string::npos);
  view->Show(screen);
  EXPECT_EQ(pty.Drain(), "") << "an unchanged screen is not drawn again";

  // ESC c is what a terminal sends for Alt-C, and ESC O A for cursor up. They must come out as the
  // two-byte keys 0, 2E and 0, 48, and DEL as a backspace: five bytes in all.
  ASSERT_EQ(write(pty.master, "\033c", 2), 2);
  ASSERT_EQ(write(pty.master, "\033OA", 3), 3);
  ASSERT_EQ(write(pty.master, "\x7f", 1), 1);
  pollfd p{pty.slave, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  std::string keys;
  Keyboard& keyboard = view->keyboard();
  // The bytes may not all be decoded at the first look, so this tries up to 20 times, waiting at
  // most 20 ms between tries.
  for (int tries = 0; tries < 20 && keys.size() < 5; ++tries) {
    while (keyboard.KeyWaiting()) keys += static_cast<char>(keyboard.ReadKey());
    if (keys.size() < 5) poll(&p, 1, 20);
  }
  EXPECT_EQ(keys, std::string("\0\x2E\0\x48\b", 5));

  view->Notice("\xFE bye");
  view.reset();
  EXPECT_NE(pty.Drain().find("■ bye"), std::string::npos)
      << "notices are written out when the view closes";
}

TEST_F(TerminalViewTest, HungUpTerminalEndsTheKeyboard) {
  auto pty = std::make_unique<Pty>(80, 25);  // the sysop closes his terminal window
  std::string why;
  auto view = TerminalView::Start(pty->slave, pty->slave, &why);
  ASSERT_NE(view, nullptr) << why;
  Keyboard& keyboard = view->keyboard();
  EXPECT_FALSE(keyboard.KeyWaiting());
  // No key waiting is not the same as the end of the keyboard: the terminal is still there.
  EXPECT_FALSE(keyboard.AtEnd());
  // Closing the master hangs up the slave, on which the view is reading.
  close(pty->master);
  pty->master = open("/dev/null", O_RDONLY);  // so that the fixture closes something
  EXPECT_FALSE(keyboard.KeyWaiting());
  EXPECT_TRUE(keyboard.AtEnd());
  EXPECT_EQ(keyboard.PollFd(), -1) << "a hung-up terminal must not wake every wait";
}

// The local run of a script: keys from a pipe on standard input.
TEST(RealPlatformTest, EndedKeyboardInputDoesNotWakeTheWait) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // Standard input is kept aside and replaced before the platform is built, then restored after
  // the inner block has destroyed it.
  const int saved_stdin = dup(0);
  dup2(p[0], 0);
  close(p[0]);
  ASSERT_EQ(write(p[1], "Y", 1), 1);
  // With the write end closed, descriptor 0 counts as readable for ever once Y is taken. A wait
  // that still polled it would return at once.
  close(p[1]);
  {
    RealPlatform platform(RealPlatformOptions{});
    EXPECT_FALSE(platform.console().Attached());
    ASSERT_TRUE(platform.keyboard().KeyWaiting());
    EXPECT_EQ(platform.keyboard().ReadKey(), 'Y');
    EXPECT_FALSE(platform.keyboard().KeyWaiting());
    auto port = platform.MakePort(0);
    ASSERT_TRUE(port->Open());
    EXPECT_TRUE(port->CarrierPresent());
    const auto start = std::chrono::steady_clock::now();
    // Three waits of 40 ms make 120 ms, and the bound of 100 leaves some slack.
    for (int i = 0; i < 3; ++i) platform.Idle(AddMs(platform.clock().Now(), 40), port.get());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(100)) << "Idle returned at once: it would spin";
  }
  dup2(saved_stdin, 0);
  close(saved_stdin);
}

// A hang-up signal that arrives after the game last looked at the carrier but before the
// platform blocks still ends the wait (a wait for a key has no deadline in the chat, and
// otherwise the next is minutes away); once taken, it does not wake every later wait.
TEST(RealPlatformTest, AHangUpJustBeforeTheWaitEndsIt) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const int saved_stdin = dup(0);
  dup2(p[0], 0);
  close(p[0]);
  {
    RealPlatform platform(RealPlatformOptions{});
    // Must come before raise, since the default action of SIGHUP would end the test process.
    InstallHangupHandlers();
    // raise returns only after the handler has run, so the signal is certain to precede the wait.
    raise(SIGHUP);
    const auto start = std::chrono::steady_clock::now();
    // The deadline is 20 seconds away, so returning within 10 can only be the work of the signal.
    platform.Idle(AddMs(platform.clock().Now(), 20000), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    const auto again = std::chrono::steady_clock::now();
    platform.Idle(AddMs(platform.clock().Now(), 50), nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(30))
        << "the signal taken in already must not wake the next wait";
  }
  // Held open until now, so that the end of standard input could not be what ended the first wait.
  close(p[1]);
  dup2(saved_stdin, 0);
  close(saved_stdin);
}

// The caller's line found gone before the wait, or by the wait's own flush (a write that
// fails, or that stalls past its limit), ends the wait at once instead of at its deadline,
// so that the game ends the call now; a later wait on that port (a local session keeps its
// port) blocks as usual rather than spinning.
TEST(RealPlatformTest, ALostLineEndsTheWaitAtOnce) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    std::function<void(int door_fd, int caller_fd, StdioPort& port)> lose;
  };
  const Case cases[] = {
      {"the end of input read before the wait",
       [](int, int caller_fd, StdioPort& port) {
         ASSERT_EQ(write(caller_fd, "x", 1), 1);
         shutdown(caller_fd, SHUT_WR);
         EXPECT_EQ(port.ReceiveByte(), 'x');
         EXPECT_FALSE(port.ByteWaiting());
       }},
      {"a write that fails in the flush",
       [](int, int caller_fd, StdioPort& port) {
         shutdown(caller_fd, SHUT_RD);
         SendAll(port, "a screen");
       }},
      {"a write that stalls in the flush",
       [](int door_fd, int, StdioPort& port) {
         port.SetStallLimit(300ms);
         const int flags = fcntl(door_fd, F_GETFL);
         fcntl(door_fd, F_SETFL, flags | O_NONBLOCK);
         const std::string block(4096, 'x');
         while (write(door_fd, block.data(), block.size()) > 0) {
         }
         fcntl(door_fd, F_SETFL, flags);
         SendAll(port, "a screen");
       }},
  };
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  const int saved_stdin = dup(0);
  dup2(keys[0], 0);
  close(keys[0]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int s[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
    {
      RealPlatform platform(RealPlatformOptions{});
      StdioPort port(s[0], s[0], false);
      ASSERT_TRUE(port.Open());
      c.lose(s[0], s[1], port);
      auto start = std::chrono::steady_clock::now();
      platform.Idle(AddMs(platform.clock().Now(), 10000), &port);
      EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
      EXPECT_FALSE(port.CarrierPresent());
      start = std::chrono::steady_clock::now();
      platform.Idle(AddMs(platform.clock().Now(), 200), &port);
      EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms) << "the next wait spins";
    }
    close(s[0]);
    close(s[1]);
  }
  close(keys[1]);
  dup2(saved_stdin, 0);
  close(saved_stdin);
}

// A wait that is to end at a reading of the local clock wakes where summer time begins or
// ends on its way, since the reading jumps there; and the clock's step descriptor stays
// quiet while nobody sets the clock.
TEST(RealClockTest, AWaitWakesWhereTheLocalTimeJumps) {
  const char* saved = std::getenv("TZ");
  // Copied, because setenv may invalidate the pointer that getenv returned.
  const std::string saved_tz = saved ? saved : "";
  // One hour ahead of UTC, with summer time from the last Sunday of March at 02:00 to the last
  // Sunday of October at 03:00.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  tm utc{};
  utc.tm_year = 2026 - 1900;
  utc.tm_mon = 2;
  utc.tm_mday = 29;
  utc.tm_min = 59;  // 00:59 UTC, a minute before 02:00 CET becomes 03:00 CEST
  const timespec before_switch{timegm(&utc), 250'000'000};
  // From 00:59:00.250 to the jump at 01:00 UTC is 59,750 ms, so the wait of 240,000 is cut to
  // that.
  EXPECT_EQ(SteadyLocalMs(before_switch, 240000), 59750);
  // Ends before the jump and keeps its full length.
  EXPECT_EQ(SteadyLocalMs(before_switch, 30000), 30000);
  utc.tm_mday = 28;
  // A day earlier the jump lies far beyond the four minutes, so nothing is cut.
  EXPECT_EQ(SteadyLocalMs({timegm(&utc), 0}, 240000), 240000);
  if (saved) {
    setenv("TZ", saved_tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();

  RealClock clock;
  // A negative descriptor means that there is none to watch, and the check is skipped.
  if (clock.StepFd() >= 0) {
    pollfd p{clock.StepFd(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 50), 0);
  }
}

}  // namespace
}  // namespace morvek
