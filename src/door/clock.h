// Session clock, time limit, inactivity limit and the sysop's status bar.
#pragma once

#include <chrono>
#include <optional>

#include "door/door_state.h"
#include "door/helpers.h"
#include "platform/platform.h"
#include "text/text.h"

namespace morvek {

struct Terminal;

inline constexpr Hundredths kWarningMargin = std::chrono::minutes(3);
inline constexpr Hundredths kInactivityLimit = std::chrono::minutes(4);

void InitDoorDefaults(Terminal& term);
void SetSessionInfo(Terminal& term, const CommSettings& comm, const Text& line1, const Text& line2);
// Run at the start of every WriteMarkup and WriteRaw; may end the session. A plain terminal
// has no session clock: nothing happens there.
void SessionClockCheck(Terminal& term);
// Run on every pass of GetKey's wait; `start` is the clock's reading when GetKey began. Ends
// the session once more than kInactivityLimit has passed since.
void InactivityCheck(Terminal& term, const LocalTime& start);
// The clock reading at which InactivityCheck with `start` ends the session: the end of
// GetKey's wait. (The time limit and the warning are checked on output only, so a wait for
// a key has no other deadline.)
std::optional<LocalTime> InactivityDeadline(Terminal& term, const LocalTime& start);
// The first clock reading from `now` on at which TimeBetween(start, it) reaches `due`. The
// midnight rule of TimeBetween is kept, so a wait across midnight ends where the rule says;
// an empty result when the time does not reach `due` within a day.
std::optional<LocalTime> WhenDue(const LocalTime& now, const LocalTime& start, Hundredths due);
void BuildStatusBar(Terminal& term);
// Draws the status bar on rows 24 and 25 of the local screen (none on a plain terminal).
void DrawStatusBar(Terminal& term);

}  // namespace morvek
