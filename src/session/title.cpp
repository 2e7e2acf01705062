#include "session/title.h"

#include <algorithm>

#include "door/clock.h"
#include "door/port.h"
#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "door/screenfile.h"
#include "session/game.h"
#include "session/log.h"

namespace morvek {
namespace {

constexpr double kTitlePauseMinutes = 0.05;

bool PauseOver(double minutes) { return minutes > kTitlePauseMinutes; }

// Waits until more than kTitlePauseMinutes have passed on the clock, blocking in the
// platform between looks (which flushes the port). Bytes the caller types meanwhile are not
// read here; they wait for the screen file's typer. A caller who hangs up during the pause
// is let go at once rather than after it.
void TitlePause(Game& g) {
  const Text start = ClockStamp(g.term);
  while (!PauseOver(MinutesBetween(start, ClockStamp(g.term)))) {
    if (g.term.door.comm.RemoteMode && !CarrierPresent(g.term)) EndLine(LineEnd::kCarrierLoss);
    g.platform.Idle(WhenDue(g.platform.clock().Now(), start, kTitlePauseMinutes, PauseOver),
                    g.term.port.get());
  }
}

}  // namespace

void TitleScreen(Game& g) {
  const int count = std::max<int>(g.config.TitleScreenCount, 1);
  const int n = g.random(count) + 1;
  const Text digit = NumToText(n).Sub(0, 1);

  WriteMarkupLine(g.term, "\v0\vX\vw");
  ClearScreen(g.term);
  WriteMarkupLine(g.term, "\v0\vb[\v1\vyCastle of Morvek v1.0 \v1\vy- Quillforge\v0\vb]");
  WriteRawLine(g.term, Text());
  TitlePause(g);
  ShowScreenAndWait(g.term, g.config.AnsiPath.text() + "title" + digit + ".ans");
}

void ClosingScreen(Game& g) {
  ClearScreen(g.term);
  WriteRawLine(g.term, Text());
  WriteMarkupLine(g.term, "\v1\vrThanx for playing \"Castle of Morvek\"\vw...");
  WriteRawLine(g.term, Text());

  WriteRawLine(g.term, Text());
  WriteMarkupLine(g.term, Text("\v1\vgNow returning to ") + g.term.login.BbsName);

  WriteRawLine(g.term, Text());
  WriteMarkup(g.term, "\v0\vb┌\v1\vyENTER\v0\vb┘");
  WaitForEnter(g.term, true);
  WriteRawLine(g.term, Text());
}

}  // namespace morvek
