// Number, text, date and time helpers: their exact output forms.
#include <gtest/gtest.h>

#include <cmath>

#include "door/helpers.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

// The expected value is a Text as well, so its literal goes through Text's own construction before
// str() is compared; the row with "ä" then doesn't depend on how the source file encodes that
// letter.
struct TextCase {
  const char* name;
  Text got;
  Text want;
};

TEST(Helpers, TextForms) {
  // Padding to a width also cuts to it, keeping the last characters: 1996 at width 2 gives "96",
  // and -42 at width 2 loses its sign. PadRight and CenterText cut at the other end and keep the
  // first characters. When the gap is odd, CenterText puts the spare space on the left: "ab" in 7
  // leaves 5 spaces, 3 before and 2 after.
  const TextCase cases[] = {
      {"num", NumToText(-1234), "-1234"},
      {"num zero", NumToText(0), "0"},
      {"padded with zero", NumToTextPadded(7, 2, '0'), "07"},
      {"padded keeps last digits", NumToTextPadded(1996, 2, '0'), "96"},
      {"padded with spaces", NumToTextPadded(5, 3, ' '), "  5"},
      {"padded negative cut", NumToTextPadded(-42, 2, '0'), "42"},
      {"upper", UpperText("abz AZ{09}ä"), "ABZ AZ{09}ä"},
      {"trim", TrimRight("ab  c   "), "ab  c"},
      {"trim blank", TrimRight("   "), ""},
      {"pad cuts", PadRight("abcdef", 3), "abc"},
      {"pad to zero", PadRight("abcdef", 0), ""},
      {"pad fills", PadRight("ab", 4), "ab  "},
      {"center odd gap", CenterText("ab", 7), "   ab  "},
      {"center even gap", CenterText("ab", 6), "  ab  "},
      {"center too long", CenterText("abcdef", 4), "abcd"},
      {"group 1000", GroupThousands("1000"), "1,000"},
      {"group 123", GroupThousands("123"), "123"},
      {"group 1234567", GroupThousands("1234567"), "1,234,567"},
      {"group 123456", GroupThousands("123456"), "123,456"},
      {"group empty", GroupThousands(""), ""},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(c.got.str(), c.want.str()) << c.name;
  }
}

// Leading spaces are skipped, but a trailing space or any other stray character makes the whole
// text 0, as does a value outside 32 bits. A result of 0 therefore doesn't tell a typed zero from
// bad input.
TEST(Helpers, TextToNum) {
  const struct {
    Text text;
    std::int32_t want;
  } cases[] = {
      {" 9", 9},
      {"9 ", 0},
      {"", 0},
      {"-12", -12},
      {"+7", 7},
      {"  007", 7},
      {"-", 0},
      {"1a", 0},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", 0},
      {"99999999999", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextToNum(c.text), c.want) << "'" << c.text.str() << "'";
  }
}

TEST(Helpers, DateAndTimeForms) {
  // The time is given as year, month, day, hour, minute, second, hundredth. Only the hour is
  // padded with a space, the other parts with zeros, so 9:05:03.07 becomes the eight characters "
  // 9050307".
  const struct {
    LocalTime t;
    const char* date;
    const char* time;
    const char* stamp;
  } cases[] = {
      {{1996, 3, 7, 9, 5, 3, 7}, "07/03/96", " 9:05", " 9050307"},
      {{2001, 12, 31, 14, 30, 59, 99}, "31/12/01", "14:30", "14305999"},
      {{2000, 1, 1, 0, 0, 0, 0}, "01/01/00", " 0:00", " 0000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DateTextOf(c.t).str(), c.date);
    EXPECT_EQ(TimeTextOf(c.t).str(), c.time);
    EXPECT_EQ(ClockStampOf(c.t).str(), c.stamp);
  }
}

// MinutesBetween of two stamps, and TimeBetween of the two readings they are the stamps of:
// the same time, by the time of day only.
TEST(Helpers, MinutesBetween) {
  // Stamps carry no date, so a large backward step is read as passing midnight: 23:30 to 0:10 is
  // -1400 minutes, and adding 1440 gives 40. A small backward step stays negative, which is why
  // 10:30 to 10:20 the next day gives -10 and not 1430.
  const struct {
    LocalTime from, to;
    double want;  // minutes
  } cases[] = {
      {{1996, 3, 7, 9, 55, 10, 0}, {1996, 3, 7, 10, 5, 0, 0}, 9.0 + 5.0 / 6.0},
      {{1996, 3, 7, 23, 30, 0, 0}, {1996, 3, 8, 0, 10, 0, 0}, 40.0},
      {{1996, 3, 7, 23, 30, 0, 0}, {1996, 3, 8, 1, 10, 0, 0}, 100.0},
      {{1996, 3, 7, 10, 0, 0, 0}, {1996, 3, 7, 10, 0, 0, 50}, 0.5 / 60.0},
      {{1996, 3, 7, 10, 0, 0, 0}, {1996, 3, 7, 10, 0, 0, 0}, 0.0},
      {{1996, 3, 7, 10, 5, 0, 0}, {1996, 3, 7, 10, 0, 0, 0}, -5.0},     // in the wrong order
      {{1996, 3, 7, 10, 30, 0, 0}, {1996, 3, 8, 10, 20, 0, 0}, -10.0},  // a day on
  };
  for (const auto& c : cases) {
    const Text from = ClockStampOf(c.from);
    const Text to = ClockStampOf(c.to);
    EXPECT_NEAR(MinutesBetween(from, to), c.want, 1e-9) << from.str() << " " << to.str();
    // TimeBetween counts hundredths of a second, 6000 to the minute. Rounding is needed because 9
    // + 5/6 has no exact double; it must come out as 59000.
    EXPECT_EQ(TimeBetween(c.from, c.to).count(), std::llround(c.want * 6000))
        << from.str() << " " << to.str();
  }
}

TEST(Helpers, DaysBetweenCountsCalendarDays) {
  // The two-digit year is widened before the dates are compared, so 31/12/79 is 2079 and lies
  // after 01/01/80, which is 1980. That order gives 0, and the reverse spans a hundred years less
  // one day, 36524. A want of 0 can thus mean the same day or a first date that is the later one.
  const struct {
    Text from, to;
    std::int32_t want;
  } cases[] = {
      {"07/03/96", "07/03/96", 0},
      {"08/03/96", "07/03/96", 0},  // never negative
      {"15/01/96", "14/02/96", 30},
      {"30/04/27", "01/05/27", 1},  // across a month's end
      {"31/07/27", "01/09/27", 32},
      {"24/12/26", "04/01/27", 11},  // across a year's end
      {"31/12/99", "01/01/00", 1},
      {"31/12/79", "01/01/80", 0},  // 80-99 are 19xx, 00-79 20xx
      {"01/01/80", "31/12/79", 36524},
      {"01/01/96", "01/01/97", 366},  // 1996 is a leap year
      {"01/01/97", "01/01/98", 365},
      {"28/02/96", "01/03/96", 2},  // 29 February 1996
      {"28/02/97", "01/03/97", 1},
      {"28/02/00", "01/03/00", 2},  // 2000 is a leap year
      {"28/02/24", "01/03/24", 2},
      {"29/02/24", "01/03/25", 366},
      {"01/01/26", "01/01/27", 365},
      {"12/12/26", "27/12/26", 15},
      {"", "01/01/00", 0},
      {"99/99/99", "31/12/99", 0},  // damaged dates clamp
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DaysBetween(c.from, c.to), c.want) << c.from.str() << " " << c.to.str();
  }
}

TEST(Helpers, ContainsTextIsCaseBlind) {
  EXPECT_TRUE(ContainsText("The Black Knight", "black"));
  EXPECT_TRUE(ContainsText("abc", "ABC"));
  EXPECT_TRUE(ContainsText("abc", "c"));
  EXPECT_FALSE(ContainsText("abc", "cd"));  // a match must lie wholly inside
  EXPECT_FALSE(ContainsText("ab", "abc"));
  EXPECT_FALSE(ContainsText("abc", ""));  // an empty part matches nothing
}

class HelpersGameTest : public testing::GameTest {};

TEST_F(HelpersGameTest, ClockAndFileHelpersUseThePlatform) {
  // The helpers that take a terminal read the platform's clock, so the fake time set here must
  // show in all three texts.
  clock().Set({1996, 3, 7, 9, 5, 0, 0});
  EXPECT_EQ(DateText(g().term).str(), "07/03/96");
  EXPECT_EQ(TimeText(g().term).str(), " 9:05");
  EXPECT_EQ(ClockStamp(g().term).str(), " 9050000");
  // Written with a forward slash and looked up with a backslash: FileExists has to accept
  // DOS-style paths whatever separator the host uses.
  dir_.WriteFile("levels/run.txt", "x\r\n");
  EXPECT_TRUE(FileExists(g().term, "levels\\run.txt"));
  EXPECT_FALSE(FileExists(g().term, "levels\\walk.txt"));
}

}  // namespace
}  // namespace morvek
