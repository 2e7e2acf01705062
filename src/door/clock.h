// Session clock, time limit, inactivity limit and the sysop's status bar.
#pragma once

#include "door/door_state.h"
#include "text/text.h"

namespace morvek {

struct Terminal;

inline constexpr double kWarningMarginMinutes = 3.0;
inline constexpr double kInactivityLimitMinutes = 4.0;

void InitDoorDefaults(Terminal& term);
void SetSessionInfo(Terminal& term, const CommSettings& comm, const Text& line1, const Text& line2);
// Run at the start of every WriteMarkup and WriteRaw; may end the session. A plain terminal
// has no session clock: nothing happens there.
void SessionClockCheck(Terminal& term);
// Run on every pass of GetKey's wait; `start` is the stamp taken when GetKey began.
void InactivityCheck(Terminal& term, const Text& start);
void BuildStatusBar(Terminal& term);
// Draws the status bar on rows 24 and 25 of the local screen (none on a plain terminal).
void DrawStatusBar(Terminal& term);

}  // namespace morvek
