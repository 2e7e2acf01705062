#include "door/clock.h"

#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "session/game.h"
#include "session/log.h"

namespace morvek {
namespace {

constexpr std::size_t kStatusWidth = 79;

void PutLocal(ScreenBuffer& screen, const Text& text) {
  for (const std::uint8_t b : text) screen.PutByte(b);
}

}  // namespace

void InitDoorDefaults(Game& g) {
  g.door = DoorState{};
  g.door.session_start = ClockStamp(g);
}

void SetSessionInfo(Game& g, const CommSettings& comm, const Text& line1, const Text& line2) {
  g.door.comm = comm;
  g.door.status_line1 = line1.Sub(0, kStatusWidth);
  g.door.status_line2 = line2.Sub(0, kStatusWidth);
}

void SessionClockCheck(Game& g) {
  DoorState& door = g.door;
  const double elapsed = MinutesBetween(door.session_start, ClockStamp(g));
  const double allowed = g.login.MinutesAllowed;
  // Reached, not passed: the program starts within a hundredth of a second, so a caller
  // with 0 minutes left ends at the first write, and one with 3 or fewer is warned there.
  if (elapsed >= allowed && door.time_warning != 'S') {
    door.time_warning = 'S';
    ClearScreen(g);
    WriteMarkupLine(g, "\v1\vySorry outta time, the door shall close ...");
    EndOnTimeout(g, g.login.UserName);
  }
  if (elapsed >= allowed - kWarningMarginMinutes && door.time_warning == ' ') {
    door.time_warning = 'W';
    const int column = g.screen().WhereX();
    const int row = g.screen().WhereY();
    MoveCursor(g, 1, 23);
    WriteMarkup(g, "\v1\vyWarning - only a few minutes left!    \v0\vb[\v1\vbENTER\v0\vb]");
    WaitForEnter(g, false);
    MoveCursor(g, 1, 23);
    WriteRaw(g, Text::Repeat(' ', 47));
    MoveCursor(g, column, row);
  }
}

void InactivityCheck(Game& g, const Text& start) {
  if (MinutesBetween(start, ClockStamp(g)) > kInactivityLimitMinutes) {
    EndOnTimeout(g, g.login.UserName);
  }
}

void BuildStatusBar(Game& g) {
  const LoginData& login = g.login;
  Text line1 =
      login.UserName + " @ " + NumToText(static_cast<std::int32_t>(login.drop_line_speed)) + " BPS";
  if (line1.size() < 80) line1 = Text::Repeat(' ', (80 - line1.size()) / 2) + line1;
  Text line2 = "   Access : " + NumToText(login.SecurityLevel).Sub(0, 5) +
               "        Time : " + NumToText(login.MinutesAllowed) + " mins" + "        [" +
               (login.AnsiCaller ? Text("ANSI]") : Text("ASCII]"));
  line2 = CenterText(line2, kStatusWidth);
  SetSessionInfo(g, g.door.comm, line1, line2);
}

void DrawStatusBar(Game& g) {
  ScreenBuffer& screen = g.screen();
  const int column = screen.WhereX();
  const int row = screen.WhereY();
  screen.SetWindow(1, 24, ScreenBuffer::kColumns, 25);
  screen.SetBackground(2);
  screen.ClearWindow();
  screen.SetForeground(0);
  PutLocal(screen, g.door.status_line1);
  PutLocal(screen, "\r\n");
  PutLocal(screen, g.door.status_line2);
  screen.SetWindow(1, 1, ScreenBuffer::kColumns, 23);
  screen.GotoXY(column, row);
  screen.SetBackground(0);
  screen.SetForeground(15);
}

}  // namespace morvek
