// Session clock, time limit, inactivity limit and the sysop's status bar.
#pragma once

#include "door/door_state.h"
#include "text/text.h"

namespace morvek {

struct Game;

inline constexpr double kWarningMarginMinutes = 3.0;
inline constexpr double kInactivityLimitMinutes = 4.0;

void InitDoorDefaults(Game& g);
void SetSessionInfo(Game& g, const CommSettings& comm, const Text& line1, const Text& line2);
// Run at the start of every WriteMarkup and WriteRaw; may end the session.
void SessionClockCheck(Game& g);
// Run on every pass of GetKey's wait; `start` is the stamp taken when GetKey began.
void InactivityCheck(Game& g, const Text& start);
void BuildStatusBar(Game& g);
void DrawStatusBar(Game& g);

}  // namespace morvek
