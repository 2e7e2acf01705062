/*
 * Turns numbers, dates and clock readings into fixed text forms and back, and trims, pads and
 * searches text. Clock stamps and LocalTime readings are both reduced to StampFields and
 * subtracted by one function, so MinutesBetween and TimeBetween cannot disagree. Dates are parsed
 * with TextToNum, whose 0 for malformed text DayNumber then clamps into range.
 */
#include "door/helpers.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "door/keys.h"
#include "door/terminal.h"

namespace morvek {
namespace {

// The last two decimal digits of a non-negative value, the first one as `pad` when it is 0.
Text TwoDigits(int value, std::uint8_t pad = '0') {
  Text t;
  const int tens = (value / 10) % 10;
  t.PushBack(tens == 0 ? pad : static_cast<std::uint8_t>('0' + tens));
  t.PushBack(static_cast<std::uint8_t>('0' + value % 10));
  return t;
}

// The number in the two characters at 0-based `pos` of a date or a stamp.
std::int32_t FieldAt(const Text& text, std::size_t pos) { return TextToNum(text.Sub(pos, 2)); }

// A time of day by the four fields of a clock stamp.
struct StampFields {
  std::int64_t hour, minute, second, hundredths;
};

// The rule of MinutesBetween, in hundredths.
Hundredths FromStampToStamp(const StampFields& a, const StampFields& b) {
  // Only the hours decide whether midnight has passed: 23:59 to 00:01 counts as hour 24, so (60 -
  // 58) * 6000 = 12000. Within one hour an earlier minute gives a negative result, a fall that
  // WhenDue in clock.cpp allows for.
  const std::int64_t hour_b = b.hour < a.hour ? b.hour + 24 : b.hour;
  return Hundredths{((hour_b - a.hour) * 60 + (b.minute - a.minute)) * 6000 +
                    (b.second - a.second) * 100 + (b.hundredths - a.hundredths)};
}

StampFields FieldsOf(const Text& stamp) {
  // An hour below 10 begins with a space in the stamp, which TextToNum skips.
  return {FieldAt(stamp, 0), FieldAt(stamp, 2), FieldAt(stamp, 4), FieldAt(stamp, 6)};
}

StampFields FieldsOf(const LocalTime& t) { return {t.hour, t.minute, t.second, t.hundredths}; }

}  // namespace

bool FileExists(Terminal& term, const Text& path) { return term.files().Exists(path.view()); }

bool ContainsText(const Text& text, const Text& part) {
  // An empty part matches nothing, so an empty search never picks an arbitrary entry.
  if (part.empty() || part.size() > text.size()) return false;
  const Text haystack = UpperText(text);
  const Text needle = UpperText(part);
  return haystack.view().find(needle.view()) != std::string_view::npos;
}

Text NumToText(std::int32_t number) { return Text::Bytes(std::to_string(number)); }

Text NumToTextPadded(std::int32_t number, std::uint8_t width, std::uint8_t pad) {
  const Text digits = NumToText(number);
  // Too long a number keeps its last characters: 12345 in width 3 gives "345".
  if (digits.size() >= width) return digits.Sub(digits.size() - width);
  return Text::Repeat(pad, width - digits.size()) + digits;
}

Text DateTextOf(const LocalTime& t) {
  return TwoDigits(t.day) + "/" + TwoDigits(t.month) + "/" + TwoDigits(t.year % 100);
}

Text TimeTextOf(const LocalTime& t) { return TwoDigits(t.hour, ' ') + ":" + TwoDigits(t.minute); }

Text ClockStampOf(const LocalTime& t) {
  return TwoDigits(t.hour, ' ') + TwoDigits(t.minute) + TwoDigits(t.second) +
         TwoDigits(t.hundredths);
}

Text DateText(Terminal& term) { return DateTextOf(term.platform.clock().Now()); }
Text TimeText(Terminal& term) { return TimeTextOf(term.platform.clock().Now()); }
Text ClockStamp(Terminal& term) { return ClockStampOf(term.platform.clock().Now()); }

// Accepts leading spaces, one sign, then digits to the very end. Anything else gives 0, even a
// trailing space, so a caller cannot tell bad text from a real zero.
std::int32_t TextToNum(const Text& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return 0;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    // Stopping here keeps long digit strings from overflowing 64 bits. One more than INT32_MAX is
    // let through because -2147483648 is valid; the check after the sign refuses the positive one.
    if (value > std::int64_t{INT32_MAX} + 1) return 0;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return 0;
  return static_cast<std::int32_t>(value);
}

namespace {

// The days from 1 January 1980 to the date "DD/MM/YY". Two-digit years 80-99 are 1980-1999
// and 00-79 are 2000-2079. A field out of its range (a damaged or empty date) is brought to
// the nearest day that exists.
std::int32_t DayNumber(const Text& date) {
  static constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int yy = std::clamp(FieldAt(date, 6), 0, 99);
  const int year = yy >= 80 ? 1900 + yy : 2000 + yy;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  const int month = std::clamp(FieldAt(date, 3), 1, 12);
  const int month_days = kMonthDays[month - 1] + (month == 2 && leap ? 1 : 0);
  // The month's length must be known first: 31/02/23 becomes 28 February, and in 2024 the 29th.
  const int day = std::clamp(FieldAt(date, 0), 1, month_days);
  std::int32_t days = 0;
  for (int y = 1980; y < year; ++y) {
    days += (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 366 : 365;
  }
  for (int m = 1; m < month; ++m) days += kMonthDays[m - 1] + (m == 2 && leap ? 1 : 0);
  // 1 January 1980 is day 0; 01/03/80 gives 31 + 29 + 1 - 1 = 60.
  return days + day - 1;
}

}  // namespace

std::int32_t DaysBetween(const Text& earlier, const Text& later) {
  const std::int32_t days = DayNumber(later) - DayNumber(earlier);
  return days < 0 ? 0 : days;
}

double MinutesBetween(const Text& earlier, const Text& later) {
  return static_cast<double>(FromStampToStamp(FieldsOf(earlier), FieldsOf(later)).count()) / 6000.0;
}

Hundredths TimeBetween(const LocalTime& earlier, const LocalTime& later) {
  return FromStampToStamp(FieldsOf(earlier), FieldsOf(later));
}

Text UpperText(const Text& text) {
  Text result = text;
  for (std::size_t i = 0; i < result.size(); ++i) result[i] = UpperKey(result[i]);
  return result;
}

Text TrimRight(const Text& text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.Sub(0, n);
}

Text PadRight(const Text& text, std::uint8_t width) {
  if (text.size() >= width) return text.Sub(0, width);
  return text + Text::Repeat(' ', width - text.size());
}

Text CenterText(const Text& text, std::uint8_t width) {
  if (text.size() >= width) return text.Sub(0, width);
  const std::size_t d = width - text.size();
  // An odd space goes to the left: 7 characters in width 10 get 2 before and 1 after.
  return Text::Repeat(' ', (d + 1) / 2) + text + Text::Repeat(' ', d / 2);
}

Text GroupThousands(const Text& digits) {
  std::string grouped;
  for (std::size_t i = 1; i <= digits.size(); ++i) {
    grouped.insert(grouped.begin(), static_cast<char>(digits[digits.size() - i]));
    // Counting runs from the right, and the size test prevents a leading comma: "123456" becomes
    // "123,456".
    if (i % 3 == 0 && i != digits.size()) grouped.insert(grouped.begin(), ',');
  }
  return Text::Bytes(grouped);
}

}  // namespace morvek
