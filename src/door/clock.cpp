#include "door/clock.h"

#include <chrono>
#include <cstdint>

#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "door/terminal.h"

namespace morvek {
namespace {

constexpr std::size_t kStatusWidth = 79;
constexpr std::int64_t kHundredthsPerHour = 360000;
constexpr std::int64_t kHundredthsPerDay = 24 * kHundredthsPerHour;
// More than the limit: the clock moves in hundredths, so the first reading past it is a
// hundredth on.
constexpr Hundredths kInactivityEnd = kInactivityLimit + Hundredths{1};

std::int64_t HundredthOfDay(const LocalTime& t) {
  return ((t.hour * 60LL + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

void PutLocal(ScreenBuffer& screen, const Text& text) {
  for (const std::uint8_t b : text) screen.PutByte(b);
}

}  // namespace

void InitDoorDefaults(Terminal& term) {
  term.door = DoorState{};
  term.door.session_start = term.platform.clock().Now();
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
  const Hundredths elapsed = TimeBetween(door.session_start, term.platform.clock().Now());
  const Hundredths allowed = std::chrono::minutes(term.login.MinutesAllowed);
  // Reached, not passed: the program starts within a hundredth of a second, so a caller
  // with 0 minutes left ends at the first write, and one with 3 or fewer is warned there.
  if (elapsed >= allowed && door.time_warning != TimeWarning::kTimingOut) {
    door.time_warning = TimeWarning::kTimingOut;
    ClearScreen(term);
    WriteMarkupLine(term, "\v1\vySorry outta time, the door shall close ...");
    EndLine(LineEnd::kTimeOut);
  }
  if (elapsed >= allowed - kWarningMargin && door.time_warning == TimeWarning::kArmed) {
    door.time_warning = TimeWarning::kShown;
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

void InactivityCheck(Terminal& term, const LocalTime& start) {
  if (TimeBetween(start, term.platform.clock().Now()) >= kInactivityEnd) {
    EndLine(LineEnd::kTimeOut);
  }
}

std::optional<LocalTime> InactivityDeadline(Terminal& term, const LocalTime& start) {
  return WhenDue(term.platform.clock().Now(), start, kInactivityEnd);
}

std::optional<LocalTime> WhenDue(const LocalTime& now, const LocalTime& start, Hundredths due) {
  // TimeBetween from `start` to a reading t runs on with the clock, across midnight too,
  // except where the clock comes to start's hour: there it falls back by a day, to its least
  // value. So `due` is reached before that fall or not within a day.
  const Hundredths wait = due - TimeBetween(start, now);
  if (wait <= Hundredths::zero()) return now;
  std::int64_t to_fall =
      (start.hour * kHundredthsPerHour - HundredthOfDay(now)) % kHundredthsPerDay;
  if (to_fall <= 0) to_fall += kHundredthsPerDay;
  if (wait.count() >= to_fall) return std::nullopt;
  return AddMs(now, std::chrono::milliseconds(wait).count());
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
