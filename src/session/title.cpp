#include "session/title.h"

#include <algorithm>
#include <chrono>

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

// The pause is over once more than three seconds have passed on the clock: a hundredth on.
constexpr Hundredths kTitlePauseEnd = std::chrono::seconds(3) + Hundredths{1};

// Waits until the pause is over, blocking in the platform between looks (which flushes the
// port). Bytes the caller types meanwhile are not read here; they wait for the screen file's
// typer. A caller who hangs up during the pause is let go at once rather than after it.
void TitlePause(Game& g) {
  Clock& clock = g.platform.clock();
  const LocalTime start = clock.Now();
  for (LocalTime now = start; TimeBetween(start, now) < kTitlePauseEnd; now = clock.Now()) {
    if (g.term.door.comm.RemoteMode && !CarrierPresent(g.term)) EndLine(LineEnd::kCarrierLoss);
    g.platform.Idle(WhenDue(now, start, kTitlePauseEnd), g.term.port.get());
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
