/*
 * Ends a call whose time ran out or whose carrier was lost: each public function supplies its own
 * box and log line, and one shared routine shows the box locally, writes the log and applies the
 * penalty.
 */
#include "session/log.h"

#include "door/helpers.h"
#include "session/game.h"
#include "session/penalty.h"

namespace morvek {
namespace {

// The end-of-call box at column 30 of rows 9 to 11, on the local screen only.
void ShowEndBox(Game& g, const Text (&box)[3]) {
  ScreenBuffer& screen = g.screen();
  for (int i = 0; i < 3; ++i) {
    screen.GotoXY(30, 9 + i);
    for (const std::uint8_t b : box[i]) screen.PutByte(b);
    g.platform.console().Notice(box[i].view());
  }
}

void EndSession(Game& g, const Text (&box)[3], const Text& log_line) {
  ShowEndBox(g, box);
  // Logged before the penalty, which reads and writes the databases, so the entry stands even if
  // that step throws.
  WriteLog(g, log_line);
  PunishQuitter(g);
}

}  // namespace

void EndOnTimeout(Game& g, const Text& name) {
  static constexpr Text kBox[3] = {"┌──────────────┐", "│ TIME RAN OUT │", "└──────────────┘"};
  EndSession(g, kBox, name + " timed out at " + TimeText(g.term) + " on " + DateText(g.term));
}

void EndOnCarrierLoss(Game& g, const Text& name) {
  static constexpr Text kBox[3] = {"┌─────────────────┐", "│ TERMINATED CALL │",
                                   "└─────────────────┘"};
  EndSession(g, kBox, name + " dropped carrier at " + TimeText(g.term) + " on " + DateText(g.term));
}

}  // namespace morvek
