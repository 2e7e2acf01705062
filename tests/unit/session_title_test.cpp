#include <gtest/gtest.h>

#include <set>
#include <string>

#include "session/title.h"
#include "support/caller_screen.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

using testing::CallerScreen;
using testing::LocalRow;

class TitleTest : public testing::GameTest {
 protected:
  // The screen file shown, as the digit its file name carried.
  std::string ShownTitle() {
    for (int row = 1; row <= 23; ++row) {
      const std::string text = LocalRow(screen(), row);
      if (text.find("is missing") != std::string::npos) return "missing: " + text;
      if (text.rfind("Title ", 0) == 0) return text.substr(6);
    }
    return "none";
  }
};

TEST_F(TitleTest, BannerThenTheScreenFile) {
  dir_.WriteFile("ansi/title1.ans", "Title 1\r\n");
  dir_.WriteFile("ansi/title2.ans", "Title 2\r\n");
  keyboard().TypeAfter(5000, "\r");
  TitleScreen(g());
  EXPECT_EQ(LocalRow(screen(), 1), "[Castle of Morvek v1.0 - Quillforge]");
  EXPECT_EQ(LocalRow(screen(), 2), "");
  EXPECT_NE(ShownTitle(), "none");
  EXPECT_EQ(keyboard().input().Pending(), 0u);
}

// The caller's screens run on both kinds of caller terminal: they must be the same on each.
class RemoteTitleTest : public testing::RemoteGameTest,
                        public ::testing::WithParamInterface<testing::CallerTerminal> {};

// The pause lasts three seconds of the clock however the caller types meanwhile. Typing
// the screen file then swallows what he typed, so only the CR at 5 s ends the screen; a
// pause that gave way to input would have let the CR at 1 s end it.
TEST_P(RemoteTitleTest, PauseIgnoresTheCallersTyping) {
  dir_.WriteFile("ansi/title1.ans", "Title 1\r\n");
  dir_.WriteFile("ansi/title2.ans", "Title 2\r\n");
  caller().Type("x");
  caller().TypeAfter(1000, "\r");
  caller().TypeAfter(5000, "\r");
  const std::int64_t start = clock().ElapsedMs();
  TitleScreen(g());
  EXPECT_GE(clock().ElapsedMs() - start, 5000);
  EXPECT_EQ(caller().input().Pending(), 0u);
  EXPECT_GT(platform_.idle_count(), 0);
  CallerScreen seen(GetParam());
  seen.ShowBbsScreen();
  seen.Feed(caller().sent());
  EXPECT_EQ(seen.Row(1), "[Castle of Morvek v1.0 - Quillforge]");
}

// A caller who hangs up during the pause is logged off when he hangs up, not three seconds
// later.
TEST_P(RemoteTitleTest, HangUpDuringThePauseEndsTheCallAtOnce) {
  dir_.WriteFile("ansi/title1.ans", "Title 1\r\n");
  dir_.WriteFile("ansi/title2.ans", "Title 2\r\n");
  caller().DropCarrier();
  const std::int64_t start = clock().ElapsedMs();
  EXPECT_EQ(RunCall(g(), [&] { TitleScreen(g()); }), LineEnd::kCarrierLoss);
  EXPECT_EQ(clock().ElapsedMs() - start, 0);
  EXPECT_NE(dir_.ReadFile("morvek.log").value_or("").find("dropped carrier"), std::string::npos);
}

TEST_P(RemoteTitleTest, HangUpInTheMiddleOfThePauseEndsTheCallThen) {
  dir_.WriteFile("ansi/title1.ans", "Title 1\r\n");
  dir_.WriteFile("ansi/title2.ans", "Title 2\r\n");
  caller().DropCarrierAfter(1000);
  const std::int64_t start = clock().ElapsedMs();
  EXPECT_EQ(RunCall(g(), [&] { TitleScreen(g()); }), LineEnd::kCarrierLoss);
  EXPECT_EQ(clock().ElapsedMs() - start, 1000);
  EXPECT_NE(dir_.ReadFile("morvek.log").value_or("").find("dropped carrier"), std::string::npos);
}

TEST_F(TitleTest, OnlyTheFirstDigitOfTheCountPicksTheFile) {
  for (int n = 1; n <= 9; ++n) {
    dir_.WriteFile("ansi/title" + std::to_string(n) + ".ans",
                   "Title " + std::to_string(n) + "\r\n");
  }
  const struct {
    int count;
    std::set<std::string> shown;
  } cases[] = {
      {0, {"1"}},
      {1, {"1"}},
      {12, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    g().config.TitleScreenCount = static_cast<std::uint8_t>(c.count);
    std::set<std::string> shown;
    for (int run = 0; run < 120; ++run) {
      keyboard().TypeAfter(4000, "\r");
      TitleScreen(g());
      shown.insert(ShownTitle());
    }
    EXPECT_EQ(shown, c.shown);
  }
}

class ClosingTest : public testing::RemoteGameTest,
                    public ::testing::WithParamInterface<testing::CallerTerminal> {};

TEST_P(ClosingTest, ThanksAndTheWayBackToTheBbs) {
  caller().Type("x\r");
  ClosingScreen(g());
  CallerScreen seen(GetParam());
  seen.ShowBbsScreen();
  seen.Feed(caller().sent());
  EXPECT_EQ(seen.Row(2), "Thanx for playing \"Castle of Morvek\"...");
  EXPECT_EQ(seen.Foreground(1, 2), 1 + 8);  // bright red
  EXPECT_EQ(seen.Row(5), "Now returning to Test BBS");
  EXPECT_EQ(seen.Row(7),
            "\xDA"
            "ENTER"
            "\xD9");
  EXPECT_EQ(seen.CursorRow(), 8);
  EXPECT_EQ(caller().input().Pending(), 0u);  // read up to the CR
}

INSTANTIATE_TEST_SUITE_P(Terminals, RemoteTitleTest, ::testing::ValuesIn(testing::kCallerTerminals),
                         ::testing::PrintToStringParamName());
INSTANTIATE_TEST_SUITE_P(Terminals, ClosingTest, ::testing::ValuesIn(testing::kCallerTerminals),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace morvek
