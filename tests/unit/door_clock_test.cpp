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
  EXPECT_EQ(g().term.door.time_warning, TimeWarning::kShown);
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
  EXPECT_EQ(g().term.door.time_warning, TimeWarning::kTimingOut);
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
  g().term.door.time_warning = TimeWarning::kNotArmed;  // the port was never opened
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
  EXPECT_EQ(g().term.door.time_warning, TimeWarning::kShown);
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
  EXPECT_EQ(game->term.door.time_warning, TimeWarning::kArmed);
  platform.fake_clock().AdvanceMinutes(36);  // 61 minutes in
  EXPECT_EQ(RunCall(*game, [&] { WriteRaw(game->term, "gone"); }), LineEnd::kTimeOut);
  EXPECT_NE(dir.ReadFile("morvek.log").value_or("").find("timed out at  0:51 on 08/03/96"),
            std::string::npos);
}

// WhenDue against looking at every hundredth of a day from `now` on: the wait ends on the
// very hundredth at which the time since `start` first reaches `due`.
std::optional<LocalTime> FirstByLooking(const LocalTime& now, const LocalTime& start,
                                        Hundredths due) {
  for (std::int64_t ms = 0; ms < 24 * 3600 * 1000; ms += 10) {
    const LocalTime t = AddMs(now, ms);
    if (TimeBetween(start, t) >= due) return t;
  }
  return std::nullopt;
}

TEST(WhenDue, EndsOnTheHundredthTheTimeIsReached) {
  // The ends of the waits: more than four minutes, more than three seconds, 200 ms.
  const Hundredths dues[] = {kInactivityLimit + Hundredths{1},
                             std::chrono::seconds(3) + Hundredths{1}, Hundredths{20}};
  const LocalTime day{1996, 3, 7, 0, 0, 0, 0};
  std::mt19937 random(7);
  std::vector<std::pair<LocalTime, std::int64_t>> starts = {
      {{1996, 3, 7, 23, 58, 30, 0}, 0},   // across midnight
      {{1996, 3, 7, 10, 0, 58, 0}, 0},    // across a minute
      {{1996, 3, 7, 10, 59, 59, 99}, 0},  // across an hour
      {{1996, 3, 7, 23, 59, 59, 90}, 5},
  };
  for (int i = 0; i < 40; ++i) {
    starts.push_back({AddMs(day, static_cast<std::int64_t>(random() % 8640000) * 10),
                      static_cast<std::int64_t>(random() % 250000)});
  }
  for (const Hundredths due : dues) {
    for (const auto& [start, later_ms] : starts) {
      // From the start, or from a little before the end of the wait.
      const std::int64_t limit_ms = std::chrono::milliseconds(due).count();
      const LocalTime now = AddMs(start, std::min(later_ms, limit_ms - 30) / 10 * 10);
      const std::optional<LocalTime> when = WhenDue(now, start, due);
      const std::optional<LocalTime> looked = FirstByLooking(now, start, due);
      ASSERT_TRUE(when.has_value());
      ASSERT_TRUE(looked.has_value());
      EXPECT_EQ(MsBetween(*looked, *when), 0) << ClockStampOf(start).str() << " from "
                                              << ClockStampOf(now).str() << ", " << due.count();
    }
  }
}

// Where the time since the start is negative (the clock set back, or the same hour a day on)
// or already past the limit, the wait ends where the rule first holds by the midnight rule;
// a time the rule never reaches within a day is no end at all.
TEST(WhenDue, KeepsTheMidnightRuleOfMinutesBetween) {
  struct Case {
    LocalTime start, now;
    Hundredths due;
    const char* when;  // none when empty
  };
  const Hundredths past_four = kInactivityLimit + Hundredths{1};
  const Case cases[] = {
      // 49 minutes before the start
      {{1996, 3, 7, 9, 59, 0, 0}, {1996, 3, 7, 9, 10, 0, 0}, past_four, "10030001"},
      // the same hour a day later
      {{1996, 3, 7, 10, 30, 0, 0}, {1996, 3, 8, 10, 20, 0, 0}, past_four, "10340001"},
      // an hour before, a day later: 23 hours and more
      {{1996, 3, 7, 10, 30, 0, 0}, {1996, 3, 8, 9, 59, 0, 0}, past_four, " 9590000"},
      // across midnight
      {{1996, 3, 7, 23, 58, 0, 0}, {1996, 3, 7, 23, 58, 0, 0}, past_four, " 0020001"},
      // The time since 10:30 falls back a day when the clock comes to 10:00 again: the most
      // it reaches is 23:29:59.99, and a wait for more has no end.
      {{1996, 3, 7, 10, 30, 0, 0},
       {1996, 3, 7, 10, 30, 0, 0},
       std::chrono::minutes(23 * 60 + 30) - Hundredths{1},
       " 9595999"},
      {{1996, 3, 7, 10, 30, 0, 0},
       {1996, 3, 7, 10, 30, 0, 0},
       std::chrono::minutes(23 * 60 + 30),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ClockStampOf(c.start).str() + " from " + ClockStampOf(c.now).str());
    const std::optional<LocalTime> when = WhenDue(c.now, c.start, c.due);
    if (*c.when == '\0') {
      EXPECT_FALSE(when.has_value());
      continue;
    }
    ASSERT_TRUE(when.has_value());
    EXPECT_EQ(ClockStampOf(*when).str(), c.when);
    EXPECT_GE(MsBetween(c.now, *when), 0);
  }
}

}  // namespace
}  // namespace morvek
