// The caller's connection end to end: a telnet client behind socat, a UTF-8 caller who must
// see what a CP437 caller sees, the full house told in every mode, and a caller who stops
// reading.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/door_host.h"
#include "e2e/telnet_client.h"
#include "support/caller_screen.h"

namespace morvek::e2e {
namespace {

namespace fs = std::filesystem;

// A screen file holding every byte that a caller's terminal shows as a glyph, 32 to a line
// (CR, LF, BS, BEL and ESC are dots), the last line ending in 0xFF, the telnet IAC.
std::string GlyphScreen() {
  std::string screen;
  for (int b = 0; b < 256; ++b) {
    const bool control = b == 7 || b == 8 || b == 10 || b == 13 || b == 27;
    screen += control ? '.' : static_cast<char>(b);
    if (b % 32 == 31) screen += "\r\n";
  }
  return screen;
}

// The caller's screen at the end of each screen (before each ESC[2J) and at the end, as row
// texts; `utf8` when the caller's terminal speaks UTF-8.
std::vector<std::string> ScreensSeen(const std::string& caller, bool utf8) {
  std::vector<std::string> screens;
  testing::CallerScreen screen;
  auto feed = [&](std::string_view bytes) {
    utf8 ? screen.FeedUtf8(bytes) : screen.FeedReceived(bytes);
  };
  auto snap = [&] {
    std::string rows;
    for (int row = 1; row <= testing::CallerScreen::kRows; ++row) rows += screen.Row(row) + "\n";
    screens.push_back(rows);
  };
  std::size_t from = 0;
  for (std::size_t at; (at = caller.find("\033[2J", from + 1)) != std::string::npos; from = at) {
    feed(std::string_view(caller).substr(from, at - from));
    snap();
  }
  feed(std::string_view(caller).substr(from));
  snap();
  return screens;
}

class CallerConnectionTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    // Whichever title screen the game picks, it is the glyph screen.
    for (const char* title : {"ANSI/title1.ans", "ANSI/title2.ans"}) {
      WriteAll(Game() / title, GlyphScreen());
    }
  }
};

// The whole call of a telnet client through socat: the options agreed, a name typed with a
// window-size report in the middle of it and Enter as CR NUL or CR LF, the screen file's
// 0xFF, and the hang-up in the castle a lost carrier like any other.
TEST_F(CallerConnectionTest, TelnetClientBehindSocat) {
  if (!HaveCommand("socat")) GTEST_SKIP() << "no socat";
  SocatCall call = StartSocat(Game(), "--any-node --user Guest --telnet");
  ASSERT_GE(call.caller, 0);
  TelnetClient client(call.caller, TelnetClient::Offers::kWindowSizeAndTerminalType);

  ASSERT_TRUE(client.Await("ENTER", "\r")) << client.seen();  // CR NUL
  ASSERT_TRUE(client.Await("Compiled Janurary 29, 1996", "p")) << client.seen();
  ASSERT_TRUE(client.Await("Character Name", "mer")) << client.seen();
  client.ReportWindowSize(132, 50);
  client.TypeRaw("lin\r\n");
  ASSERT_TRUE(client.Await("is that you who enters?")) << client.seen();
  client.TypeRaw("\r\n");
  ASSERT_TRUE(client.Await("impress the babes.", "m")) << client.seen();
  ASSERT_TRUE(client.Await("ENTER", "\r")) << client.seen();
  ASSERT_TRUE(client.Await("What is thy wish, master : ")) << client.seen();
  client.HangUp();  // the caller hangs up in the castle
  EXPECT_TRUE(EndsWithin(call.socat, std::chrono::seconds(20))) << "socat outlived its caller";

  // Character mode with the server's echo, binary both ways, window size and terminal type
  // taken.
  EXPECT_TRUE(client.Negotiated(TELNET_EV_WILL, TELNET_TELOPT_ECHO));
  EXPECT_TRUE(client.Negotiated(TELNET_EV_WILL, TELNET_TELOPT_SGA));
  EXPECT_TRUE(client.Negotiated(TELNET_EV_WILL, TELNET_TELOPT_BINARY));
  EXPECT_TRUE(client.Negotiated(TELNET_EV_DO, TELNET_TELOPT_BINARY));
  EXPECT_TRUE(client.Negotiated(TELNET_EV_DO, TELNET_TELOPT_NAWS));
  EXPECT_TRUE(client.Negotiated(TELNET_EV_DO, TELNET_TELOPT_TTYPE));
  // The screen file arrives as it is on disk, its 0xFF one byte.
  const std::string screen = GlyphScreen();
  EXPECT_NE(client.seen().find(screen.substr(screen.size() - 34)), std::string::npos);
  // The name arrived clean, and the hang-up was a lost carrier with its save and penalty
  // (a new character stands on the store square: a quarter of his cash, and a mail).
  const std::string players = ReadAll(Game() / "DB/players.db");
  EXPECT_NE(players.find("\x06MERLIN"), std::string::npos) << players.substr(0, 40);
  EXPECT_NE(ReadAll(Game() / "DB/MORVEK.LOG").find("Guest dropped carrier"), std::string::npos);
  EXPECT_TRUE(fs::exists(Game() / "DB/mail0000.db"));
}

// One session seen by a CP437 caller and by a UTF-8 caller: the same glyphs on every screen,
// the control range's arrows and the upper half included, and a typed "é" arrives as the
// game's 0x82.
TEST_F(CallerConnectionTest, Utf8CallerSeesWhatACp437CallerSees) {
  auto session = [&](bool utf8) {
    const std::string e_acute = utf8 ? "\xC3\xA9" : "\x82";
    std::vector<std::string> argv = {(Game() / "morvek-door").string(), "--node", "1", "--user",
                                     "Guest"};
    if (utf8) argv.push_back("--utf8");
    std::vector<CallerStep> steps = {{"ENTER", "\r"},
                                     {"Compiled Janurary 29, 1996", "p"},
                                     {"Character Name", "Ren" + e_acute + "\r"},
                                     {"is that you who enters?", ""}};
    if (utf8) {
      steps.back().keys = "\r";
      steps.push_back({"impress the babes.", "m"});
      steps.push_back({"ENTER", "\r"});
      steps.push_back({"What is thy wish, master : ", ""});
    }
    return CallDoor(dir_.path(), argv, steps);
  };
  const Call cp437 = session(false);  // hangs up before the character is made
  const Call utf8 = session(true);
  ASSERT_TRUE(cp437.steps_done) << cp437.errors;
  ASSERT_TRUE(utf8.steps_done) << utf8.errors;

  const std::string asked = "is that you who enters?";
  const std::string cp437_part = cp437.seen.substr(0, cp437.seen.find(asked) + asked.size());
  const std::string utf8_part = utf8.seen.substr(0, utf8.seen.find(asked) + asked.size());
  const std::vector<std::string> cp437_screens = ScreensSeen(cp437_part, false);
  EXPECT_EQ(ScreensSeen(utf8_part, true), cp437_screens);
  // The screens compared do hold the glyphs: the title file and the menu's arrows.
  auto shown = [&](const std::string& text) {
    return std::any_of(cp437_screens.begin(), cp437_screens.end(), [&](const std::string& rows) {
      return rows.find(text) != std::string::npos;
    });
  };
  const std::string glyphs = GlyphScreen();
  EXPECT_TRUE(shown(glyphs.substr(34 * 7, 32)));
  EXPECT_TRUE(shown(glyphs.substr(1, 6)));
  EXPECT_TRUE(
      shown("\x1E"
            "8\xC4\x1F"
            "2"));
  EXPECT_NE(utf8_part.find("▲"), std::string::npos);
  EXPECT_EQ(utf8_part.find("\xDB"), std::string::npos) << "no CP437 byte reaches a UTF-8 caller";

  const std::string players = ReadAll(Game() / "DB/players.db");
  EXPECT_NE(players.find("\x04REN\x82"), std::string::npos) << players.substr(0, 40);
}

// Every node taken: whoever calls is told so on his own screen, then the line closes.
TEST_F(CallerConnectionTest, AFullHouseIsToldToTheCallerInEveryMode) {
  if (!HaveCommand("socat")) GTEST_SKIP() << "no socat";
  std::vector<int> held;
  for (const char* node : {"node1", "node2"}) {
    const fs::path lock = Game() / node / "run/.morvek-door.lock";
    held.push_back(open(lock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_EQ(flock(held.back(), LOCK_EX), 0);
  }
  const std::string text = "Every node is in use, please call again later.";
  for (const std::string mode : {"", "--utf8", "--telnet"}) {
    SocatCall call =
        StartSocat(Game(), "--any-node --user Guest" + (mode.empty() ? "" : " " + mode));
    ASSERT_GE(call.caller, 0);
    // A plain caller's bytes pass its reading unchanged.
    TelnetClient client(call.caller, TelnetClient::Offers::kWindowSizeAndTerminalType);
    client.AwaitClose();
    client.HangUp();
    EXPECT_NE(client.seen().find("\r\n" + text + "\r\n"), std::string::npos)
        << mode << ": " << client.seen();
    testing::CallerScreen seen(testing::CallerTerminal::kXterm);  // in the game's colours
    seen.ShowBbsScreen();
    seen.FeedReceived(client.seen());
    EXPECT_TRUE(seen.Shows(text)) << mode;
    EXPECT_TRUE(EndsWithin(call.socat, std::chrono::seconds(20))) << mode;
  }
  for (int fd : held) close(fd);
  EXPECT_FALSE(fs::exists(Game() / "DB/MORVEK.LOG")) << "no game ran";
}

// A caller whose terminal stops reading in the castle: the game's writes can no longer go
// out, and a minute later the call ends as a lost carrier, with the penalty and the save,
// instead of holding the node until the caller disconnects.
TEST_F(DoorTest, ACallerWhoNeverReadsLosesTheCarrierAfterAMinute) {
  signal(SIGPIPE, SIG_IGN);
  int in[2];
  int out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const std::string door = (Game() / "morvek-door").string();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(in[0], 0);
    dup2(out[1], 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execl(door.c_str(), door.c_str(), "--node", "1", "--user", "Guest",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  std::string seen;
  std::size_t from = 0;
  for (const CallerStep& step : MakeCharacterAndHangUp("stuck")) {
    const auto deadline = SteadyClock::now() + std::chrono::seconds(20);
    std::size_t at;
    while ((at = seen.find(step.wait_for, from)) == std::string::npos &&
           SteadyClock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      poll(&p, 1, 50);
      char buffer[4096];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
    }
    ASSERT_NE(at, std::string::npos) << step.wait_for << ": " << seen.substr(from);
    from = at + step.wait_for.size();
    ASSERT_EQ(write(in[1], step.keys.data(), step.keys.size()),
              static_cast<ssize_t>(step.keys.size()));
  }
  // At the level prompt the caller asks for the screen again and again, and reads no more.
  const std::string redraws(200, 'R');
  ASSERT_EQ(write(in[1], redraws.data(), redraws.size()), 200);
  const auto stopped = SteadyClock::now();
  int status = 0;
  EXPECT_TRUE(EndsWithin(pid, std::chrono::seconds(120), &status)) << "the node stayed taken";
  EXPECT_GE(SteadyClock::now() - stopped, std::chrono::seconds(55)) << "a caller gets his minute";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(in[1]);
  close(out[0]);
  EXPECT_NE(ReadAll(Game() / "DB/MORVEK.LOG").find("Guest dropped carrier"), std::string::npos);
  EXPECT_NE(ReadAll(Game() / "DB/players.db").find("\x05STUCK"), std::string::npos);
  EXPECT_TRUE(fs::exists(Game() / "DB/mail0000.db")) << "the store square's penalty mail";
}

}  // namespace
}  // namespace morvek::e2e
