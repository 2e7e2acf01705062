// The session clock (low-time warning, time-out) and the status bar.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "door/clock.h"
#include "door/helpers.h"
#include "door/markup.h"
#include "support/caller_screen.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

using testing::CallerScreen;
using testing::GameOptions;
using testing::LocalRow;

constexpr char kWarning[] = "Warning - only a few minutes left!    [ENTER]";

class SessionClockTest : public testing::GameTest {
 protected:
  explicit SessionClockTest(std::uint16_t minutes = 10)
      : GameTest(GameOptions{.remote = true, .minutes_allowed = minutes}) {}
};

TEST_F(SessionClockTest, StatusBarLines) {
  EXPECT_EQ(g().term.door.status_line1.str(), std::string(30, ' ') + "Jo Tester @ 2400 BPS");
  EXPECT_EQ(g().term.door.status_line2.str(), std::string(15, ' ') +
                                             "   Access : 20        Time : 10 mins        [ANSI]" +
                                             std::string(14, ' '));
  g().term.login.AnsiCaller = false;
  g().term.login.SecurityLevel = 65535;
  g().term.login.UserName = Text::Repeat('n', 35);
  BuildStatusBar(g().term);
  EXPECT_EQ(g().term.door.status_line1.str(),
            std::string(17, ' ') + std::string(35, 'n') + " @ 2400 BPS");
  EXPECT_NE(g().term.door.status_line2.view().find("Access : 65535        Time"), std::string::npos);
  EXPECT_NE(g().term.door.status_line2.view().find("[ASCII]"), std::string::npos);
}

TEST_F(SessionClockTest, WarningOnceThenTimeOut) {
  clock().AdvanceMinutes(7.5);
  MoveCursor(g().term, 4, 5);
  caller().Type("x\r");
  WriteRaw(g().term, "abc");
  EXPECT_EQ(g().term.door.time_warning, 'W');
  const std::string sent = caller().TakeSent();
  CallerScreen seen;
  seen.Feed(sent);
  EXPECT_EQ(seen.Row(23), "");  // the warning is wiped after the CR
  EXPECT_EQ(seen.Row(5), "   abc");
  EXPECT_NE(sent.find(std::string("\033[23;1f")), std::string::npos);
  EXPECT_NE(sent.find("Warning - only a few minutes left!"), std::string::npos);
  EXPECT_EQ(caller().input().Pending(), 0u);  // read up to the CR

  WriteRaw(g().term, "d");  // shown once only
  EXPECT_EQ(caller().TakeSent(), "d");

  clock().AdvanceMinutes(2.6);  // 10.1 minutes in
  EXPECT_EQ(RunCall(g(), [&] { WriteRaw(g().term, "never"); }), LineEnd::kTimeOut);
  EXPECT_EQ(g().term.door.time_warning, 'S');
  seen.Feed(caller().sent());
  EXPECT_EQ(seen.Row(1), "Sorry outta time, the door shall close ...");
  EXPECT_EQ(caller().sent().find("never"), std::string::npos);
  EXPECT_EQ(dir_.ReadFile("morvek.log").value_or(""),
            "+ Log file reset on 07/03/96\r\n\r\nJo Tester timed out at 10:10 on 07/03/96\r\n");
}

TEST_F(SessionClockTest, WarningWaitsForCrOnLocalRow23) {
  ClearScreen(g().term);
  WriteRaw(g().term, "top");
  clock().AdvanceMinutes(8);
  caller().TypeAfter(1000, "\r");
  WriteRaw(g().term, "!");
  EXPECT_EQ(LocalRow(screen(), 23), "");
  EXPECT_EQ(LocalRow(screen(), 1), "top!");
  EXPECT_EQ(screen().WhereX(), 5);
}

TEST_F(SessionClockTest, WarningNeedsTheArming) {
  g().term.door.time_warning = 0;  // the port was never opened
  clock().AdvanceMinutes(8);
  WriteRaw(g().term, "a");
  EXPECT_EQ(caller().sent(), "a");
}

class ShortSessionTest : public SessionClockTest {
 protected:
  ShortSessionTest() : SessionClockTest(2) {}
};

TEST_F(ShortSessionTest, FirstWriteShowsTheWarning) {
  caller().Type("\r");
  WriteRaw(g().term, "a");
  EXPECT_EQ(g().term.door.time_warning, 'W');
  EXPECT_NE(caller().sent().find("Warning - only a few minutes left!"), std::string::npos);
  CallerScreen seen;
  seen.Feed(caller().sent());
  EXPECT_EQ(seen.Row(1), "a");
}

class NoTimeTest : public SessionClockTest {
 protected:
  NoTimeTest() : SessionClockTest(0) {}
};

TEST_F(NoTimeTest, FirstWriteEndsTheSession) {
  EXPECT_EQ(RunCall(g(), [&] { WriteMarkupLine(g().term, "hello"); }), LineEnd::kTimeOut);
  CallerScreen seen;
  seen.Feed(caller().sent());
  EXPECT_FALSE(seen.Shows("hello"));
  EXPECT_TRUE(seen.Shows("Sorry outta time"));
  EXPECT_FALSE(seen.Shows(kWarning));
}

TEST(SessionClock, CountsAcrossMidnight) {
  testing::TempGameDir dir;
  testing::FakePlatform platform;
  platform.fake_clock().SetTime(23, 50);
  auto game = testing::MakeGame(platform, {.minutes_allowed = 60});
  platform.fake_clock().AdvanceMinutes(25);  // 00:15
  WriteRaw(game->term, "still here");
  EXPECT_EQ(game->term.door.time_warning, ' ');
  platform.fake_clock().AdvanceMinutes(36);  // 61 minutes in
  EXPECT_EQ(RunCall(*game, [&] { WriteRaw(game->term, "gone"); }), LineEnd::kTimeOut);
  EXPECT_NE(dir.ReadFile("morvek.log").value_or("").find("timed out at  0:51 on 08/03/96"),
            std::string::npos);
}

// WhenDue against looking at every hundredth from `now` on: the wait ends on the very
// hundredth at which the check, as written, first holds (the comparison of a real number
// included, which at a whole minute's boundary can hold a hundredth early).
LocalTime FirstByLooking(const LocalTime& now, const Text& start, bool (*due)(double)) {
  for (std::int64_t ms = 0;; ms += 10) {
    const LocalTime t = AddMs(now, ms);
    if (due(MinutesBetween(start, ClockStampOf(t)))) return t;
  }
}

bool PastFourMinutes(double m) { return m > kInactivityLimitMinutes; }
bool PastThreeSeconds(double m) { return m > 0.05; }
bool TwoTenthsOver(double m) { return m * 60000.0 >= 200; }

TEST(WhenDue, EndsOnTheHundredthTheCheckFirstHolds) {
  struct Rule {
    double minutes;
    bool (*due)(double);
  };
  const Rule rules[] = {
      {4.0, PastFourMinutes}, {0.05, PastThreeSeconds}, {200 / 60000.0, TwoTenthsOver}};
  const LocalTime day{1996, 3, 7, 0, 0, 0, 0};
  std::mt19937 random(7);
  std::vector<std::pair<LocalTime, std::int64_t>> starts = {
      {{1996, 3, 7, 23, 58, 30, 0}, 0},   // across midnight
      {{1996, 3, 7, 10, 0, 58, 0}, 0},    // across a minute: 0.05 holds at 3.00 s
      {{1996, 3, 7, 10, 59, 59, 99}, 0},  // across an hour
      {{1996, 3, 7, 23, 59, 59, 90}, 5},
  };
  for (int i = 0; i < 40; ++i) {
    starts.push_back({AddMs(day, static_cast<std::int64_t>(random() % 8640000) * 10),
                      static_cast<std::int64_t>(random() % 250000)});
  }
  for (const Rule& rule : rules) {
    for (const auto& [start_time, later_ms] : starts) {
      const Text start = ClockStampOf(start_time);
      // From the start, or from a little before the end of the wait.
      const std::int64_t limit_ms = static_cast<std::int64_t>(rule.minutes * 60000);
      const LocalTime now = AddMs(start_time, std::min(later_ms, limit_ms - 30) / 10 * 10);
      const std::optional<LocalTime> due = WhenDue(now, start, rule.minutes, rule.due);
      ASSERT_TRUE(due.has_value());
      EXPECT_EQ(MsBetween(FirstByLooking(now, start, rule.due), *due), 0)
          << start.str() << " from " << ClockStampOf(now).str() << ", " << rule.minutes;
    }
  }
}

// Where MinutesBetween is negative (the clock set back, or the same hour a day on) or
// already past the limit, the wait ends where the check first holds by the midnight rule.
TEST(WhenDue, KeepsTheMidnightRuleOfMinutesBetween) {
  struct Case {
    const char* start;
    LocalTime now;
    const char* due;
  };
  const Case cases[] = {
      {" 9590000", {1996, 3, 7, 9, 10, 0, 0}, "10030001"},   // 49 minutes before the start
      {"10300000", {1996, 3, 8, 10, 20, 0, 0}, "10340001"},  // the same hour a day later
      {"10300000", {1996, 3, 8, 9, 59, 0, 0}, " 9590000"},   // an hour before: 23 h and more
      {"23580000", {1996, 3, 7, 23, 58, 0, 0}, " 0020001"},  // across midnight
  };
  for (const Case& c : cases) {
    const std::optional<LocalTime> due = WhenDue(c.now, Text::Bytes(c.start), 4.0, PastFourMinutes);
    ASSERT_TRUE(due.has_value()) << c.start;
    EXPECT_EQ(ClockStampOf(*due).str(), c.due) << c.start;
    EXPECT_GE(MsBetween(c.now, *due), 0);
  }
}

}  // namespace
}  // namespace morvek
