/*
 * Checks the in-memory 80 by 25 text screen: bytes go in through PutByte, and cells with a
 * character and a colour attribute are read back through At. Cursor positions and DeleteRow rows
 * are relative to the current window, while At and SetWindow use screen coordinates, all starting
 * at 1. Wrapping, scrolling and clearing stay inside the window and fill new cells with the
 * current colours. Requests outside the valid range are ignored and leave the state as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/screen_buffer.h"

namespace morvek {
namespace {

void Put(ScreenBuffer& s, std::string_view bytes) {
  for (char c : bytes) s.PutByte(static_cast<std::uint8_t>(c));
}

// Takes screen coordinates, both columns included, whatever window is set, so a test can also look
// at cells beyond the window.
std::string RowText(const ScreenBuffer& s, int row, int from = 1, int to = 80) {
  std::string out;
  for (int col = from; col <= to; ++col) out += static_cast<char>(s.At(col, row).ch);
  return out;
}

TEST(ScreenBufferTest, StartsBlankGreyOnBlackWithCursorHome) {
  ScreenBuffer s;
  EXPECT_EQ(s.WhereX(), 1);
  EXPECT_EQ(s.WhereY(), 1);
  EXPECT_EQ(s.At(80, 25).ch, ' ');
  EXPECT_EQ(s.At(80, 25).attr, 0x07);
  EXPECT_EQ(s.WindowRight(), 80);
  EXPECT_EQ(s.WindowBottom(), 25);
}

TEST(ScreenBufferTest, ControlBytesMoveTheCursorWithoutTouchingCells) {
  struct Case {
    const char* name;
    std::string_view bytes;
    int x, y;
    std::string_view row1;  // columns 1-5 of row 1 afterwards
  };
  const Case cases[] = {
      {"CR returns to column 1", "abc\r", 1, 1, "abc  "},
      {"LF keeps the column", "ab\n", 3, 2, "ab   "},
      {"BS moves left without erasing", "abc\b\b", 2, 1, "abc  "},
      {"BS stops at column 1", "a\b\b\b", 1, 1, "a    "},
      {"BEL changes nothing", "ab\a", 3, 1, "ab   "},
      {"BS then a byte overwrites", "abc\bX", 4, 1, "abX  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenBuffer s;
    Put(s, c.bytes);
    EXPECT_EQ(s.WhereX(), c.x);
    EXPECT_EQ(s.WhereY(), c.y);
    EXPECT_EQ(RowText(s, 1, 1, 5), c.row1);
  }
}

// Escape is not the start of a sequence here: 0x1B takes a cell and moves the cursor like a
// letter.
TEST(ScreenBufferTest, OtherControlBytesAreStoredAsGlyphs) {
  ScreenBuffer s;
  s.PutByte(0x1B);
  s.PutByte(0x00);
  s.PutByte(0x10);
  EXPECT_EQ(s.At(1, 1).ch, 0x1B);
  EXPECT_EQ(s.At(2, 1).ch, 0x00);
  EXPECT_EQ(s.At(3, 1).ch, 0x10);
  EXPECT_EQ(s.WhereX(), 4);
}

TEST(ScreenBufferTest, ByteInLastColumnWrapsAtOnce) {
  ScreenBuffer s;
  s.GotoXY(80, 3);
  s.PutByte('x');
  // The cursor has already moved on to the next row, with no pending wrap of the kind many
  // terminals keep until the next byte.
  EXPECT_EQ(s.At(80, 3).ch, 'x');
  EXPECT_EQ(s.WhereX(), 1);
  EXPECT_EQ(s.WhereY(), 4);
}

TEST(ScreenBufferTest, ByteInLastCellOfScreenScrolls) {
  ScreenBuffer s;
  Put(s, "top");
  s.GotoXY(80, 25);
  s.PutByte('z');
  // The z was stored in row 25, and the immediate wrap scrolled the screen, so it is now one row
  // higher and the old row 1 is gone.
  EXPECT_EQ(s.At(80, 24).ch, 'z');
  EXPECT_EQ(s.WhereX(), 1);
  EXPECT_EQ(s.WhereY(), 25);
  EXPECT_EQ(RowText(s, 25), std::string(80, ' '));
  EXPECT_NE(RowText(s, 1, 1, 3), "top");
}

TEST(ScreenBufferTest, LineFeedOnBottomRowScrollsOnlyTheWindow) {
  ScreenBuffer s;
  Put(s, "outside");  // row 1, outside the window below
  // The window is 10 columns by 3 rows. The three words fill rows 3 to 5, and the line feed then
  // pushes "one" out. It keeps the column, so the cursor stays at 6, just after the five letters
  // of "three".
  s.SetWindow(11, 3, 20, 5);
  s.SetBackground(1);
  Put(s, "one\r\ntwo\r\nthree");
  s.PutByte('\n');
  EXPECT_EQ(RowText(s, 1, 1, 7), "outside");
  EXPECT_EQ(RowText(s, 3, 11, 20), "two       ");
  EXPECT_EQ(RowText(s, 4, 11, 20), "three     ");
  EXPECT_EQ(RowText(s, 5, 11, 20), std::string(10, ' '));
  EXPECT_EQ(s.At(11, 5).attr, 0x17) << "the new row takes the current colours";
  EXPECT_EQ(s.At(10, 5).attr, 0x07) << "cells left of the window are untouched";
  EXPECT_EQ(s.At(21, 5).attr, 0x07) << "cells right of the window are untouched";
  EXPECT_EQ(s.WhereX(), 6);
  EXPECT_EQ(s.WhereY(), 3);
}

TEST(ScreenBufferTest, WrapInsideAWindowStaysInTheWindow) {
  ScreenBuffer s;
  s.SetWindow(1, 24, 80, 25);
  // Exactly one window row: the 80th byte wraps to window row 2 without scrolling, since that row
  // is still free.
  Put(s, std::string(80, 'a'));
  EXPECT_EQ(s.WhereX(), 1);
  EXPECT_EQ(s.WhereY(), 2);
  Put(s, std::string(80, 'b'));
  // The second full row scrolled the two-row window: a's gone, b's on row 24.
  EXPECT_EQ(RowText(s, 24), std::string(80, 'b'));
  EXPECT_EQ(RowText(s, 25), std::string(80, ' '));
  EXPECT_EQ(RowText(s, 23), std::string(80, ' '));
}

TEST(ScreenBufferTest, ColoursMakeThePcAttribute) {
  struct Case {
    int fg, bg;
    std::uint8_t attr;
  };
  // The background goes into bits 4 to 6, the low four bits of the foreground into bits 0 to 3,
  // and 128 in the foreground sets the blink bit. 14 + 128 on 1 gives 0x0E + 0x10 + 0x80 = 0x9E.
  // The getters still return the numbers as they were set.
  const Case cases[] = {
      {7, 0, 0x07}, {15, 2, 0x2F}, {0, 2, 0x20}, {14 + 128, 1, 0x9E}, {12, 7, 0x7C},
  };
  for (const Case& c : cases) {
    ScreenBuffer s;
    s.SetForeground(c.fg);
    s.SetBackground(c.bg);
    s.PutByte('#');
    EXPECT_EQ(s.At(1, 1).attr, c.attr) << c.fg << "/" << c.bg;
    EXPECT_EQ(s.Foreground(), c.fg);
    EXPECT_EQ(s.Background(), c.bg);
  }
}

TEST(ScreenBufferTest, ClearWindowUsesCurrentBackgroundAndHomes) {
  ScreenBuffer s;
  Put(s, "keep");
  s.SetWindow(1, 24, 80, 25);
  s.SetBackground(2);
  s.SetForeground(0);
  // Puts text in the window so that the blank cell found below is the work of the clear.
  Put(s, "xx");
  s.ClearWindow();
  EXPECT_EQ(s.WhereX(), 1);
  EXPECT_EQ(s.WhereY(), 1);
  EXPECT_EQ(s.At(1, 24).ch, ' ');
  EXPECT_EQ(s.At(1, 24).attr, 0x20);
  EXPECT_EQ(s.At(80, 25).attr, 0x20);
  EXPECT_EQ(s.At(1, 23).attr, 0x07);
  EXPECT_EQ(RowText(s, 1, 1, 4), "keep");
}

TEST(ScreenBufferTest, SetWindowRejectsInvalidWindows) {
  // One fault per row: left or top below 1, right beyond 80, bottom beyond 25, left after right,
  // top after bottom.
  const int bad[][4] = {
      {0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26}, {10, 1, 9, 25}, {1, 5, 80, 4},
  };
  for (const auto& w : bad) {
    ScreenBuffer s;
    // Starts from a window and a cursor that differ from the defaults, so a rejected call that
    // reset either of them would show.
    s.SetWindow(1, 1, 80, 23);
    s.GotoXY(5, 5);
    s.SetWindow(w[0], w[1], w[2], w[3]);
    EXPECT_EQ(s.WindowBottom(), 23) << w[0] << "," << w[1] << "," << w[2] << "," << w[3];
    EXPECT_EQ(s.WhereX(), 5);
  }
  ScreenBuffer s;
  s.SetWindow(3, 4, 3, 4);  // a one-cell window is valid
  EXPECT_EQ(s.WindowLeft(), 3);
  EXPECT_EQ(s.WindowTop(), 4);
}

TEST(ScreenBufferTest, GotoXYIsRelativeToTheWindowAndIgnoresOutside) {
  ScreenBuffer s;
  s.SetWindow(1, 1, 80, 23);
  s.GotoXY(10, 23);
  EXPECT_EQ(s.WhereY(), 23);
  // Row 24 exists on the screen but not in the 23-row window, so the window is the limit that
  // counts.
  const int outside[][2] = {{0, 1}, {1, 0}, {81, 1}, {1, 24}};
  for (const auto& p : outside) {
    s.GotoXY(p[0], p[1]);
    EXPECT_EQ(s.WhereX(), 10);
    EXPECT_EQ(s.WhereY(), 23);
  }
  s.SetWindow(11, 3, 20, 5);
  // Window column 2 and row 3 are screen column 11 + 2 - 1 = 12 and row 3 + 3 - 1 = 5.
  s.GotoXY(2, 3);
  s.PutByte('q');
  EXPECT_EQ(s.At(12, 5).ch, 'q');
}

TEST(ScreenBufferTest, DeleteRowPullsRowsUpInsideTheWindow) {
  ScreenBuffer s;
  s.SetWindow(1, 2, 80, 4);
  Put(s, "r2\r\nr3\r\nr4");
  s.SetBackground(4);
  // Row 1 of the window is screen row 2. The rows below move up one, and screen row 4 becomes
  // blank with attribute 0x47, background 4 with the default grey.
  s.DeleteRow(1);
  EXPECT_EQ(RowText(s, 2, 1, 2), "r3");
  EXPECT_EQ(RowText(s, 3, 1, 2), "r4");
  EXPECT_EQ(RowText(s, 4, 1, 2), "  ");
  EXPECT_EQ(s.At(1, 4).attr, 0x47);
  EXPECT_EQ(s.At(1, 5).attr, 0x07);
  s.DeleteRow(4);  // outside the three-row window
  EXPECT_EQ(RowText(s, 2, 1, 2), "r3");
}

TEST(ScreenBufferTest, VersionChangesWithEveryVisibleChange) {
  ScreenBuffer s;
  auto v = s.Version();
  s.PutByte('a');
  EXPECT_GT(s.Version(), v);
  v = s.Version();
  s.GotoXY(5, 5);
  EXPECT_GT(s.Version(), v);
  v = s.Version();
  // Neither a rejected cursor move nor a BEL changes the picture, so the number must hold still.
  s.GotoXY(99, 5);
  s.PutByte('\a');
  EXPECT_EQ(s.Version(), v);
}

}  // namespace
}  // namespace morvek
