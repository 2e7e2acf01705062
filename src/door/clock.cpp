#include "door/clock.h"

#include <algorithm>
#include <cmath>

#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "door/terminal.h"

namespace morvek {
namespace {

constexpr std::size_t kStatusWidth = 79;
constexpr std::int64_t kHundredthsPerHour = 360000;
constexpr std::int64_t kHundredthsPerDay = 24 * kHundredthsPerHour;

bool InactivityPassed(double minutes) { return minutes > kInactivityLimitMinutes; }

std::int64_t HundredthOfDay(int hour, int minute, int second, int hundredths) {
  return ((hour * 60LL + minute) * 60 + second) * 100 + hundredths;
}

void PutLocal(ScreenBuffer& screen, const Text& text) {
  for (const std::uint8_t b : text) screen.PutByte(b);
}

}  // namespace

void InitDoorDefaults(Terminal& term) {
  term.door = DoorState{};
  term.door.session_start = ClockStamp(term);
}

void SetSessionInfo(Terminal& term, const CommSettings& comm, const Text& line1,
                    const Text& line2) {
  term.door.comm = comm;
  term.door.status_line1 = line1.Sub(0, kStatusWidth);
  term.door.status_line2 = line2.Sub(0, kStatusWidth);
}

void SessionClockCheck(Terminal& term) {
  if (!term.session()) return;
  DoorState& door = term.door;
  const double elapsed = MinutesBetween(door.session_start, ClockStamp(term));
  const double allowed = term.login.MinutesAllowed;
  // Reached, not passed: the program starts within a hundredth of a second, so a caller
  // with 0 minutes left ends at the first write, and one with 3 or fewer is warned there.
  if (elapsed >= allowed && door.time_warning != 'S') {
    door.time_warning = 'S';
    ClearScreen(term);
    WriteMarkupLine(term, "\v1\vySorry outta time, the door shall close ...");
    EndLine(LineEnd::kTimeOut);
  }
  if (elapsed >= allowed - kWarningMarginMinutes && door.time_warning == ' ') {
    door.time_warning = 'W';
    const int column = term.screen().WhereX();
    const int row = term.screen().WhereY();
    MoveCursor(term, 1, 23);
    WriteMarkup(term, "\v1\vyWarning - only a few minutes left!    \v0\vb[\v1\vbENTER\v0\vb]");
    WaitForEnter(term, false);
    MoveCursor(term, 1, 23);
    WriteRaw(term, Text::Repeat(' ', 47));
    MoveCursor(term, column, row);
  }
}

void InactivityCheck(Terminal& term, const Text& start) {
  if (InactivityPassed(MinutesBetween(start, ClockStamp(term)))) {
    EndLine(LineEnd::kTimeOut);
  }
}

std::optional<LocalTime> InactivityDeadline(Terminal& term, const Text& start) {
  return WhenDue(term.platform.clock().Now(), start, kInactivityLimitMinutes, InactivityPassed);
}

std::optional<LocalTime> WhenDue(const LocalTime& now, const Text& start, double minutes,
                                 const std::function<bool(double)>& due) {
  // MinutesBetween, in hundredths, from a stamp of time of day a to a reading of time of day
  // t: t - a, plus a day while t's hour is below a's. So it runs on with the clock, across
  // midnight too, except where the clock comes to a's hour: there it falls back by a day.
  const int hour_a = TextToNum(start.Sub(0, 2));
  const std::int64_t a = HundredthOfDay(hour_a, TextToNum(start.Sub(2, 2)),
                                        TextToNum(start.Sub(4, 2)), TextToNum(start.Sub(6, 2)));
  const auto elapsed = [&](std::int64_t t) {
    return t - a + (t / kHundredthsPerHour < hour_a ? kHundredthsPerDay : 0);
  };
  const std::int64_t t0 = HundredthOfDay(now.hour, now.minute, now.second, now.hundredths);
  // From a hundredth before the limit: `due` is a comparison of a real number, which may
  // come out either way where the elapsed time equals the limit.
  const std::int64_t from = std::llround(minutes * 6000) - 1;
  std::int64_t fall = hour_a * kHundredthsPerHour;  // the next fall-back, after t0
  if (fall <= t0) fall += kHundredthsPerDay;
  std::int64_t ahead = 0;  // hundredths from now
  if (elapsed(t0) < from) {
    ahead = from - elapsed(t0);
    if (t0 + ahead >= fall) {
      const std::int64_t after_fall = elapsed(fall % kHundredthsPerDay);
      ahead = fall - t0 + std::max<std::int64_t>(0, from - after_fall);
    }
  }
  if (ahead >= kHundredthsPerDay) return std::nullopt;
  for (int i = 0; i < 3; ++i, ++ahead) {
    const LocalTime t = AddMs(now, ahead * 10);
    if (due(MinutesBetween(start, ClockStampOf(t)))) return t;
  }
  // Not where the rule was expected to hold: look again in a hundredth.
  return AddMs(now, 10);
}

void BuildStatusBar(Terminal& term) {
  const LoginData& login = term.login;
  Text line1 =
      login.UserName + " @ " + NumToText(static_cast<std::int32_t>(login.DropLineSpeed)) + " BPS";
  if (line1.size() < 80) line1 = Text::Repeat(' ', (80 - line1.size()) / 2) + line1;
  Text line2 = "   Access : " + NumToText(login.SecurityLevel).Sub(0, 5) +
               "        Time : " + NumToText(login.MinutesAllowed) + " mins" + "        [" +
               (login.AnsiCaller ? Text("ANSI]") : Text("ASCII]"));
  line2 = CenterText(line2, kStatusWidth);
  SetSessionInfo(term, term.door.comm, line1, line2);
}

void DrawStatusBar(Terminal& term) {
  if (!term.session()) return;
  ScreenBuffer& screen = term.screen();
  const int column = screen.WhereX();
  const int row = screen.WhereY();
  screen.SetWindow(1, 24, ScreenBuffer::kColumns, 25);
  screen.SetBackground(2);
  screen.ClearWindow();
  screen.SetForeground(0);
  PutLocal(screen, term.door.status_line1);
  PutLocal(screen, "\r\n");
  PutLocal(screen, term.door.status_line2);
  screen.SetWindow(1, 1, ScreenBuffer::kColumns, 23);
  screen.GotoXY(column, row);
  screen.SetBackground(0);
  screen.SetForeground(15);
}

}  // namespace morvek
