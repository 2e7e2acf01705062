// String, number, date and file helpers with their exact output forms.
#pragma once

#include <chrono>
#include <cstdint>

#include "text/text.h"

namespace morvek {

struct Terminal;
struct LocalTime;

bool FileExists(Terminal& term, const Text& path);
// Case-blind (a-z) search of `part` in `text`.
bool ContainsText(const Text& text, const Text& part);
Text NumToText(std::int32_t number);
Text NumToTextPadded(std::int32_t number, std::uint8_t width, std::uint8_t pad);
Text DateText(Terminal& term);
Text TimeText(Terminal& term);
Text ClockStamp(Terminal& term);
// The forms of a given time, for tests and tools.
Text DateTextOf(const LocalTime& t);
Text TimeTextOf(const LocalTime& t);
Text ClockStampOf(const LocalTime& t);
std::int32_t TextToNum(const Text& text);
// Calendar days from one "DD/MM/YY" date to a later one, 0 when `later` is not later. Years
// 80-99 are 1980-1999 and 00-79 are 2000-2079.
std::int32_t DaysBetween(const Text& earlier, const Text& later);
// Minutes from one "HHMMSSCC" stamp to another by the time of day only: when the later
// hour is below the earlier one, midnight has passed and a day is added.
double MinutesBetween(const Text& earlier, const Text& later);
// Time as the session clock counts it: in hundredths of a second, the clock's resolution.
using Hundredths = std::chrono::duration<std::int64_t, std::centi>;
// The time from one clock reading to another by the rule of MinutesBetween: exactly what it
// gives for their two stamps. The session's time rules count on these.
Hundredths TimeBetween(const LocalTime& earlier, const LocalTime& later);
Text UpperText(const Text& text);
Text TrimRight(const Text& text);
Text PadRight(const Text& text, std::uint8_t width);
Text CenterText(const Text& text, std::uint8_t width);
Text GroupThousands(const Text& digits);

}  // namespace morvek
