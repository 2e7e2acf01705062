// A caller's session with the built `morvek` on pipes: the screens he sees through a
// terminal emulator, and the ends a BBS brings about (time used up, hang-up, signals).
#include <gtest/gtest.h>

#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "support/caller_screen.h"

namespace morvek::e2e {
namespace {

using testing::CallerScreen;

const char kBanner[] = "[Castle of Morvek v1.0 - Quillforge]";

// Title screen, main menu left with Q (no character), closing screen.
std::vector<Step> VisitAndLeave() {
  return {Send("ENTER", "\r"), Send("Compiled Janurary 29, 1996", "Q"),
          Send("Now returning to", ""), Send("ENTER", "\r")};
}

// Feeds the caller's bytes up to the first screen clear after `text`.
void FeedUntilClearAfter(CallerScreen& screen, const std::string& caller, const std::string& text) {
  const std::size_t at = caller.find("\033[2J", caller.find(text));
  screen.FeedReceived(caller.substr(0, at));
}

TEST(DoorSession, TitleMenuAndClosingScreensAsTheCallerSeesThem) {
  GameDir dir;
  dir.WriteDropFile(CallerDropFile());
  const RunResult r = RunMorvekIn(dir, {}, VisitAndLeave());
  ASSERT_TRUE(r.steps_done) << r.errors;
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.signal, 0);

  // The same screens on both kinds of caller terminal, after what the BBS left on it.
  for (const testing::CallerTerminal kind : testing::kCallerTerminals) {
    SCOPED_TRACE(kind);
    CallerScreen title(kind);
    title.ShowBbsScreen();
    FeedUntilClearAfter(title, r.caller, "Quillforge");
    EXPECT_EQ(title.Row(1), kBanner);
    EXPECT_EQ(title.Foreground(2, 1), 3 + 8);  // bright yellow
    EXPECT_EQ(title.Row(3), "The gates of the keep stand open");
    EXPECT_EQ(title.Row(4), std::string(69, ' ') + "[ENTER]");

    CallerScreen closing(kind);
    closing.ShowBbsScreen();
    closing.FeedReceived(r.caller);
    EXPECT_EQ(closing.Row(2), "Thanx for playing \"Castle of Morvek\"...");
    EXPECT_EQ(closing.Row(5), "Now returning to Harbour Lights BBS");
    EXPECT_EQ(closing.Row(7),
              "\xDA"
              "ENTER"
              "\xD9");
  }
  EXPECT_FALSE(dir.Exists("MORVEK.LOG")) << "an orderly end writes no log";
}

// What a caller's terminal or telnet gateway may send besides keys: every byte value, arrow
// keys as escape sequences, telnet option talk. None of it may end, stall or derail the
// session: at each prompt it is ignored, and the key that follows works as usual. (The
// menu letters, space, which aborts a screen file, and CR are left out.)
TEST(DoorSession, NoiseAtEveryPromptIsIgnored) {
  std::string noise;
  for (int b = 0; b < 256; ++b) {
    if (std::string("\r SsIiCcPpQq").find(static_cast<char>(b)) == std::string::npos) {
      noise.push_back(static_cast<char>(b));
    }
  }
  noise += "\033[A\033[B\033[C\033[D\033OA\033OB\033[12;40R\033[15~";
  noise += "\xFF\xFB\x01\xFF\xFD\x03\xFF\xFE\x22\xFF\xFA\x1F\x00\x84\x00\x2B\xFF\xF0\xFF\xF1";
  noise += std::string(1, '\0') + "\xFF\xFF";
  GameDir dir;
  dir.WriteDropFile(CallerDropFile());
  const RunResult r =
      RunMorvekIn(dir, {},
                  {Send("ENTER", noise + "\r"), Send("Compiled Janurary 29, 1996", noise + "Q"),
                   Send("Now returning to", noise + "\r")});
  ASSERT_TRUE(r.steps_done) << r.errors;
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(dir.Exists("MORVEK.LOG")) << "no hang-up or time-out was seen";
  CallerScreen closing;
  closing.FeedReceived(r.caller);
  EXPECT_EQ(closing.Row(5), "Now returning to Harbour Lights BBS");
}

// BBS packages start native doors on a pseudo-terminal. The game puts it in raw 8-bit mode
// (else the CR of a key would arrive as LF and no [ENTER] pause would ever end), draws no
// sysop view on it (the status bar is local only), and leaves the mode as it found it.
TEST(DoorSession, CallerOnAPseudoTerminal) {
  GameDir dir;
  dir.WriteDropFile(CallerDropFile());
  const PtyRunResult r = RunMorvekOnPty(dir, VisitAndLeave());
  ASSERT_TRUE(r.steps_done) << r.caller;
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.raw_while_running);
  EXPECT_TRUE(r.restored_after);
  EXPECT_EQ(r.caller.find("38400 BPS"), std::string::npos) << "the status bar reached the caller";
  EXPECT_EQ(r.caller.find("\033[?1049h"), std::string::npos)
      << "a curses screen reached the caller";
  CallerScreen closing;
  closing.FeedReceived(r.caller);
  EXPECT_EQ(closing.Row(5), "Now returning to Harbour Lights BBS");
}

// A caller of a host without a BBS meets the log-in first, before the game has set any
// colour: on a light-background terminal its lines are in the game's colours too.
TEST(DoorSession, TheLogInIsInTheGamesColours) {
  GameDir dir;
  dir.WriteDropFile(CallerDropFile());
  dir.Write("accounts", "");
  const RunResult r = RunMorvekIn(dir, {"--login", dir.path() + "/accounts"},
                                  {Send("Name: ", "Robin Hood\r"), CloseInput("assword: ")});
  ASSERT_TRUE(r.steps_done) << r.caller << r.errors;
  CallerScreen seen(testing::CallerTerminal::kXterm);
  seen.ShowBbsScreen();
  seen.FeedReceived(r.caller);
  EXPECT_TRUE(seen.Shows("Name: Robin Hood")) << seen.Grid();
}

// LF-only (as Linux BBS packages write it) and CR-only line ends, and a file name whose
// case differs from DORINFO1.DEF.
TEST(DoorSession, DropFileLineEndsAndNameCase) {
  const struct {
    const char* eol;
    const char* name;
  } cases[] = {{"\n", "dorinfo1.def"}, {"\r", "DorInfo1.Def"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameDir dir;
    dir.WriteDropFile(CallerDropFile(), c.eol, c.name);
    const RunResult r = RunMorvekIn(dir, {}, VisitAndLeave());
    EXPECT_TRUE(r.steps_done) << r.errors;
    EXPECT_EQ(r.exit_code, 0);
    CallerScreen closing;
    closing.FeedReceived(r.caller);
    EXPECT_EQ(closing.Row(5), "Now returning to Harbour Lights BBS");
  }
}

const std::regex kLogHeader(R"(^\+ Log file reset on \d\d/\d\d/\d\d\r\n\r\n)");

TEST(DoorSession, NoMinutesLeftTimesOutAndLogs) {
  std::vector<std::string> no_minutes = CallerDropFile();
  no_minutes[11] = "0";
  std::vector<std::string> short_file = CallerDropFile();
  short_file.resize(9);  // graphics, security and minutes missing: 0 minutes
  for (const auto& lines : {no_minutes, short_file}) {
    SCOPED_TRACE(lines.size());
    GameDir dir;
    dir.WriteDropFile(lines);
    // Within the first hundredth of a second no time has passed yet, and the first write may
    // show the low-time warning instead; answered, the next write ends the session.
    const RunResult r = RunMorvekIn(dir, {}, {Send("Warning - only a few minutes left!", "\r")});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(r.timed_out);
    EXPECT_NE(r.caller.find("Sorry outta time, the door shall close ..."), std::string::npos);
    const auto log = dir.Read("MORVEK.LOG");
    ASSERT_TRUE(log.has_value());
    EXPECT_TRUE(std::regex_search(*log, kLogHeader)) << *log;
    EXPECT_TRUE(std::regex_search(
        *log, std::regex(R"(\r\nJOHN SMITH timed out at [ \d]\d:\d\d on \d\d/\d\d/\d\d\r\n$)")))
        << *log;
  }
}

// The caller's line goes: his input reaches its end, or the BBS sends SIGHUP (or SIGTERM),
// at a key prompt or during the title's pause, which reads no keys. BBS packages start
// native doors on a pseudo-terminal, which they close when the caller drops: the kernel hangs
// it up and signals the door. The sysop playing /L in a terminal window is its caller: he
// closes the window, or a SIGHUP or SIGTERM comes. Each is a carrier loss, logged, and the
// program ends of itself with exit code 0, never by the signal in the middle of the game or
// of its save. (Each run waits out the title's pause: one test a way, so that they run side
// by side.)
struct LineGone {
  const char* what;
  bool pty;
  std::vector<std::string> args;
  std::vector<Step> steps;
  std::string who;
};

void PrintTo(const LineGone& c, std::ostream* out) { *out << c.what; }

class HangUpTest : public ::testing::TestWithParam<LineGone> {};

TEST_P(HangUpTest, IsACarrierLoss) {
  const LineGone& c = GetParam();
  GameDir dir;
  if (c.args.empty()) dir.WriteDropFile(CallerDropFile());
  const RunResult r = c.pty ? RunMorvekOnPty(dir, c.steps, 10000, c.args)
                            : RunMorvekIn(dir, c.args, c.steps, 10000);
  ASSERT_TRUE(r.steps_done) << r.caller;
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 0);
  const auto log = dir.Read("MORVEK.LOG");
  ASSERT_TRUE(log.has_value());
  EXPECT_TRUE(std::regex_search(*log, kLogHeader)) << *log;
  EXPECT_NE(log->find("\r\n" + c.who + " dropped carrier at "), std::string::npos) << *log;
  // The box for the sysop; on a pseudo-terminal it shares the caller's channel.
  if (!c.pty) {
    EXPECT_NE(r.errors.find("TERMINATED CALL"), std::string::npos) << r.errors;
  }
}

const Step kLocalLogIn = Send("Enter your name", "Sysop Sam\r");

INSTANTIATE_TEST_SUITE_P(
    DoorSession, HangUpTest,
    ::testing::Values(
        LineGone{"InputClosed", false, {}, {CloseInput("ENTER")}, "JOHN SMITH"},
        LineGone{"Sighup", false, {}, {HangUp("ENTER")}, "JOHN SMITH"},
        LineGone{"Sigterm", false, {}, {HangUp("ENTER", SIGTERM)}, "JOHN SMITH"},
        LineGone{
            "SigtermInTheTitlePause", false, {}, {HangUp("Quillforge", SIGTERM)}, "JOHN SMITH"},
        LineGone{"PseudoTerminalHungUp", true, {}, {CloseInput("ENTER")}, "JOHN SMITH"},
        LineGone{
            "LocalWindowClosed", true, {"/L"}, {kLocalLogIn, CloseInput("ENTER")}, "Sysop Sam"},
        LineGone{"LocalSighup", true, {"/L"}, {kLocalLogIn, HangUp("ENTER")}, "Sysop Sam"},
        LineGone{
            "LocalSigterm", true, {"/L"}, {kLocalLogIn, HangUp("ENTER", SIGTERM)}, "Sysop Sam"}),
    [](const ::testing::TestParamInfo<LineGone>& info) { return std::string(info.param.what); });

TEST(DoorSession, NonNumericDropFileFieldIsFatal) {
  std::vector<std::string> lines = CallerDropFile();
  lines[10] = "lots";
  GameDir dir;
  dir.WriteDropFile(lines);
  const RunResult r = RunMorvekIn(dir);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.errors.find("Fatal file error"), std::string::npos) << r.errors;
  EXPECT_EQ(r.caller, "");
}

}  // namespace
}  // namespace morvek::e2e
