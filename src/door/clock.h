// Session clock, time limit, inactivity limit and the sysop's status bar.
#pragma once

#include <functional>
#include <optional>

#include "door/door_state.h"
#include "platform/platform.h"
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
// The clock reading at which InactivityCheck with `start` ends the session: the end of
// GetKey's wait. (The time limit and the warning are checked on output only, so a wait for
// a key has no other deadline.)
std::optional<LocalTime> InactivityDeadline(Terminal& term, const Text& start);
// The first clock reading from `now` on at which `due(MinutesBetween(start, its stamp))`
// holds, where `due` tests the elapsed minutes against a limit of `minutes` (it first holds
// at the limit or a hundredth after it). The midnight rule of MinutesBetween is kept, so a
// wait across midnight ends where the rule says; an empty result when the rule does not hold
// within a day.
std::optional<LocalTime> WhenDue(const LocalTime& now, const Text& start, double minutes,
                                 const std::function<bool(double)>& due);
void BuildStatusBar(Terminal& term);
// Draws the status bar on rows 24 and 25 of the local screen (none on a plain terminal).
void DrawStatusBar(Terminal& term);

}  // namespace morvek
