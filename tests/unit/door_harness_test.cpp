// The test harness itself: the fake clock, the scripted caller and the caller's screen.
#include <gtest/gtest.h>

#include "door/helpers.h"
#include "door/markup.h"
#include "support/caller_screen.h"
#include "support/game_fixture.h"

namespace morvek::testing {
namespace {

TEST(FakeClock, CarriesAcrossMidnightAndMonthEnd) {
  FakeClock clock;
  clock.Set({1996, 2, 29, 23, 59, 59, 99});
  clock.Advance(10);
  const LocalTime t = clock.Now();
  EXPECT_EQ(DateTextOf(t).str(), "01/03/96");
  EXPECT_EQ(ClockStampOf(t).str(), " 0000000");
  EXPECT_EQ(clock.ElapsedMs(), 10);
}

TEST(ScriptedInput, BytesBecomeReadableAtTheirTime) {
  FakePlatform platform;
  ScriptedPort& port = platform.caller();
  port.Type("a");
  port.TypeAfter(250, "b");
  ASSERT_TRUE(port.ByteWaiting());
  EXPECT_EQ(port.ReceiveByte(), 'a');
  EXPECT_FALSE(port.ByteWaiting());
  auto handle = platform.MakePort(0);
  const auto in_ms = [&](int ms) { return AddMs(platform.fake_clock().Now(), ms); };
  platform.Idle(in_ms(100), handle.get());
  platform.Idle(in_ms(100), handle.get());
  EXPECT_FALSE(port.ByteWaiting());
  platform.Idle(in_ms(100), handle.get());  // stops at the byte's time, not after it
  EXPECT_EQ(platform.fake_clock().ElapsedMs(), 250);
  EXPECT_TRUE(port.ByteWaiting());
  port.HangUpWhenDone();
  EXPECT_TRUE(port.CarrierPresent());
  EXPECT_EQ(port.ReceiveByte(), 'b');
  EXPECT_FALSE(port.CarrierPresent());
  EXPECT_EQ(port.flush_count(), 3);
}

// A wait ends at its deadline or when something comes, never later. One that nothing would
// end, or that would last past the inactivity limit (a wait that skipped its deadline),
// fails the test.
TEST(FakePlatformWaits, EndAtTheDeadlineOrFailTheTest) {
  FakePlatform platform;
  FakeClock& clock = platform.fake_clock();
  auto port = platform.MakePort(0);
  platform.caller().TypeAfter(10000, "a");
  platform.Idle(AddMs(clock.Now(), 5000), port.get());
  EXPECT_EQ(clock.ElapsedMs(), 5000);
  platform.Idle(std::nullopt, port.get());
  EXPECT_EQ(clock.ElapsedMs(), 10000) << "until the byte";
  platform.Idle(AddMs(clock.Now(), 5000), port.get());
  EXPECT_EQ(clock.ElapsedMs(), 15000) << "a byte taken in already wakes no poll";
  EXPECT_EQ(platform.caller().ReceiveByte(), 'a');
  EXPECT_THROW(platform.Idle(std::nullopt, port.get()), std::runtime_error) << "never ends";

  platform.caller().TypeAfter(FakePlatform::kLongestWaitMs + 1, "b");
  EXPECT_THROW(platform.Idle(std::nullopt, port.get()), std::logic_error);
  EXPECT_EQ(clock.ElapsedMs(), 15000);
  platform.Idle(AddMs(clock.Now(), FakePlatform::kLongestWaitMs), port.get());
  EXPECT_EQ(clock.ElapsedMs(), 15000 + FakePlatform::kLongestWaitMs);

  platform.Idle(std::nullopt, port.get());
  EXPECT_EQ(platform.caller().ReceiveByte(), 'b');

  const std::int64_t before_hang_up = clock.ElapsedMs();
  platform.caller().DropCarrierAfter(2000);
  platform.Idle(std::nullopt, port.get());
  EXPECT_EQ(clock.ElapsedMs() - before_hang_up, 2000) << "until the hang-up";
  EXPECT_FALSE(platform.caller().CarrierPresent());
}

TEST(CallerScreen, ShowsCp437GlyphsAndColours) {
  CallerScreen screen;
  screen.Feed("\033[1m\033[33mA\033[0m\x10\xC4\r\nx\033[44m\x0B");
  EXPECT_EQ(screen.Row(1), "A\x10\xC4");
  EXPECT_EQ(screen.Foreground(1, 1), 11);  // bright yellow
  EXPECT_EQ(screen.Foreground(2, 1), 7);
  EXPECT_EQ(screen.At(2, 2), 0x0B);  // the control range shows its glyphs
  EXPECT_EQ(screen.Background(2, 2), 4);
  screen.Feed("\033[2");
  screen.Feed("J");  // split across two feeds, still homes
  EXPECT_EQ(screen.Row(1), "");
  EXPECT_EQ(screen.CursorColumn(), 1);
  EXPECT_EQ(screen.CursorRow(), 1);
}

class HarnessGameTest : public RemoteGameTest {};

TEST_F(HarnessGameTest, GameWritesReachTheCallerAndTheLocalScreen) {
  EXPECT_TRUE(caller().opened());
  EXPECT_EQ(platform_.last_port_number(), 1);
  EXPECT_EQ(caller().parameter_byte(), 0xA3);
  WriteMarkupLine(g().term, "\v1\vcHello");
  CallerScreen seen;
  seen.Feed(caller().sent());
  EXPECT_EQ(seen.Row(1), "Hello");
  EXPECT_EQ(seen.Foreground(1, 1), 14);  // bright cyan
  EXPECT_EQ(LocalRow(screen(), 1), "Hello");
  EXPECT_EQ(screen().At(1, 1).attr, 11);
  EXPECT_EQ(dir_.ReadFile("nothing"), std::nullopt);
}

}  // namespace
}  // namespace morvek::testing
