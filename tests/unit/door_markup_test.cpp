// Markup output: the local screen and the bytes the caller gets, side by side.
#include <gtest/gtest.h>

#include "door/markup.h"
#include "support/caller_screen.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

using testing::CallerScreen;
using testing::LocalRow;

// Runs on a caller's session, so one write can be checked both on the local screen and in the
// bytes sent. A local attribute holds the foreground in its low four bits (8 is bright), the
// background in the next three, and blink in 0x80.
class MarkupTest : public testing::RemoteGameTest {
 protected:
  // The attribute of the local cell at (column, row).
  int LocalAttr(int column, int row) { return screen().At(column, row).attr; }
};

// Each code sends its own ANSI sequence, while the local attribute combines them: "\v1\vy" sends
// ESC[1m and ESC[33m, and the cell gets 6 + 8 = 0x0E. Unknown codes such as "\v2" are swallowed on
// both sides, a doubled \v acts as one, and a \v at the end of the text prints nothing.
TEST_F(MarkupTest, ColourCodesOnBothSides) {
  const struct {
    Text markup;  // each ends by writing X at column 1 of row 1
    const char* sent;
    int attr;  // of the X on the local screen
  } cases[] = {
      {"\v0X", "\033[0mX", 0x07},
      {"\v1\vyX", "\033[1m\033[33mX", 0x0E},
      {"\v0\vyX", "\033[0m\033[33mX", 0x06},
      {"\v5\vrX", "\033[5m\033[31mX", 0x84},
      {"\v1\vBX", "\033[1m\033[44mX", 0x17},
      {"\vW\vxX", "\033[47m\033[30mX", 0x70},
      {"\vqX", "\033[37mX", 0x07},
      {"\vQX", "\033[47mX", 0x77},
      {"\v2\v#X", "X", 0x07},
      {"\v\v1\vrX", "\033[1m\033[31mX", 0x0C},
      {"\vxX", "\033[30mX", 0x00},
      {"\vbX", "\033[34mX", 0x01},
      {"\vgX", "\033[32mX", 0x02},
      {"\vcX", "\033[36mX", 0x03},
      {"\vrX", "\033[31mX", 0x04},
      {"\vpX", "\033[35mX", 0x05},
      {"\vyX", "\033[33mX", 0x06},
      {"\vwX", "\033[37mX", 0x07},
      {"\vX\vGX", "\033[40m\033[42mX", 0x27},
      {"\vB\vCX", "\033[44m\033[46mX", 0x37},
      {"\vRX", "\033[41mX", 0x47},
      {"\vPX", "\033[45mX", 0x57},
      {"\vYX", "\033[43mX", 0x67},
      {"X\v", "X", 0x07},
  };
  for (const auto& c : cases) {
    // Intensity and colours outlive a call, so each case starts again from grey on black at column
    // 1 with the sent bytes emptied; otherwise a "\v1" would brighten the cases after it.
    g().term.door.intensity = 0;
    screen().SetForeground(7);
    screen().SetBackground(0);
    screen().GotoXY(1, 1);
    caller().TakeSent();
    WriteMarkup(g().term, c.markup);
    EXPECT_EQ(caller().sent(), c.sent) << c.sent;
    EXPECT_EQ(LocalAttr(1, 1), c.attr) << c.sent;
  }
}

// The first call prints nothing but leaves intensity on, so the green of the second becomes 2 + 8
// = 10.
TEST_F(MarkupTest, IntensityLastsAcrossCalls) {
  WriteMarkup(g().term, "\v1\vr");
  WriteMarkup(g().term, "\vgG");
  EXPECT_EQ(LocalAttr(1, 1), 10);
  CallerScreen seen;
  seen.Feed(caller().sent());
  EXPECT_EQ(seen.Foreground(1, 1), 10);  // bright green there too
}

TEST_F(MarkupTest, EnterPromptColours) {
  WriteMarkup(g().term, "\v0\vb[\v1\vcENTER\v0\vb]");
  CallerScreen seen;
  seen.Feed(caller().sent());
  EXPECT_EQ(seen.Row(1), "[ENTER]");
  EXPECT_EQ(LocalRow(screen(), 1), "[ENTER]");
  // The two sides number colours differently: blue is 4 in ANSI order but 1 in a PC attribute,
  // cyan 6 but 3. Bright adds 8 to either, so the cyan letters read 14 and 11.
  const struct { int column, ansi, pc; } cells[] = {{1, 4, 1}, {2, 14, 11}, {6, 14, 11}, {7, 4, 1}};
  for (const auto& cell : cells) {
    EXPECT_EQ(seen.Foreground(cell.column, 1), cell.ansi) << cell.column;
    EXPECT_EQ(LocalAttr(cell.column, 1), cell.pc) << cell.column;
  }
}

TEST_F(MarkupTest, RawShowsCodeBytesLiterally) {
  WriteRaw(g().term, "\v1");
  // The expected literal is split because a hex escape takes every hex digit after it; joined, the
  // "1" would become part of the escape.
  EXPECT_EQ(caller().sent(),
            "\x0B"
            "1");
  EXPECT_EQ(screen().At(1, 1).ch, 0x0B);
  EXPECT_EQ(screen().At(2, 1).ch, '1');
}

// A line that already has 255 characters goes out without its CR LF, while a short one keeps it.
TEST_F(MarkupTest, LineEndIsLostAt255) {
  WriteMarkupLine(g().term, Text::Repeat('a', 255));
  EXPECT_EQ(caller().sent(), std::string(255, 'a'));
  caller().TakeSent();
  WriteRawLine(g().term, "ok");
  EXPECT_EQ(caller().sent(), "ok\r\n");
}

TEST_F(MarkupTest, CursorOperations) {
  // MoveCursor takes column then row, but the ANSI sequence puts the row first.
  MoveCursor(g().term, 70, 23);
  EXPECT_EQ(caller().TakeSent(), "\033[23;70f");
  EXPECT_EQ(screen().WhereX(), 70);
  EXPECT_EQ(screen().WhereY(), 23);

  ClearScreen(g().term);
  EXPECT_EQ(caller().TakeSent(), "\033[2J\033[H");  // homes on terminals whose ESC[2J does not
  // The window stops at row 23, which keeps rows 24 and 25 for the status bar.
  EXPECT_EQ(screen().WindowBottom(), 23);
  EXPECT_EQ(screen().Foreground(), 15);
  EXPECT_EQ(screen().Background(), 0);
  EXPECT_EQ(screen().WhereX(), 1);
  EXPECT_EQ(screen().WhereY(), 1);
  EXPECT_NE(LocalRow(screen(), 24).find("Jo Tester @ 2400 BPS"), std::string::npos);
  EXPECT_NE(LocalRow(screen(), 25).find("Access : 20"), std::string::npos);
  EXPECT_EQ(LocalAttr(1, 24), 0x20);  // black on green

  MoveCursor(g().term, 5, 2);
  WriteRaw(g().term, "row two");
  MoveCursor(g().term, 1, 3);
  WriteRaw(g().term, "row three");
  MoveCursor(g().term, 9, 7);
  caller().TakeSent();
  // Clearing moves the caller's cursor to each row in turn, so a last sequence puts it back at
  // column 9 of row 7, where it also stays locally.
  ClearLines(g().term, 2, 3);
  EXPECT_EQ(caller().TakeSent(), "\033[2;1f\033[K\033[3;1f\033[K\033[7;9f");
  EXPECT_EQ(LocalRow(screen(), 2), "");
  EXPECT_EQ(LocalRow(screen(), 3), "");
  EXPECT_EQ(LocalAttr(79, 3), 0x0F);  // spaces in the current colours
  EXPECT_EQ(screen().WhereX(), 9);
  EXPECT_EQ(screen().WhereY(), 7);

  // A range whose first row is below its last clears nothing, yet the cursor position is still
  // sent.
  ClearLines(g().term, 5, 4);
  EXPECT_EQ(caller().TakeSent(), "\033[7;9f");
}

TEST_F(MarkupTest, Row24GuardKeepsEarlyOutputAboveTheStatusBar) {
  for (int i = 1; i <= 30; ++i) WriteRawLine(g().term, Text("line ") + Text::Bytes(std::to_string(i)));
  EXPECT_EQ(LocalRow(screen(), 22), "line 30");
  EXPECT_EQ(LocalRow(screen(), 1), "line 9");
  EXPECT_EQ(LocalRow(screen(), 24), "");
  EXPECT_EQ(screen().WhereY(), 23);
  // A full row written on row 23 wraps onto row 24; the guard scrolls it back.
  WriteRaw(g().term, Text::Repeat('w', 80));
  EXPECT_EQ(LocalRow(screen(), 22), std::string(80, 'w'));
  EXPECT_EQ(screen().WhereX(), 1);
  EXPECT_EQ(screen().WhereY(), 23);
  EXPECT_EQ(LocalRow(screen(), 24), "");
}

TEST_F(MarkupTest, StatusBarSurvivesScrolling) {
  ClearScreen(g().term);
  // Forty lines overrun the 23-row window, so it must scroll; the bar keeps both its text and its
  // own colours although the current colour is bright red.
  for (int i = 1; i <= 40; ++i) WriteMarkupLine(g().term, "\v1\vrscrolling");
  EXPECT_NE(LocalRow(screen(), 24).find("Jo Tester"), std::string::npos);
  EXPECT_EQ(LocalAttr(1, 24), 0x20);
}

TEST_F(MarkupTest, LocalLineIsNotSent) {
  LocalLine(g().term, "Starting up");
  EXPECT_EQ(caller().sent(), "");
  EXPECT_EQ(LocalRow(screen(), 1), "Starting up");
  EXPECT_EQ(screen().WhereY(), 2);
  // The line is also passed to the console as a notice, exactly once and without a line end.
  ASSERT_EQ(platform_.fake_console().notices().size(), 1u);
  EXPECT_EQ(platform_.fake_console().notices()[0], "Starting up");
}

// Uses the plain game fixture, whose session is local, in place of the remote one above.
class LocalMarkupTest : public testing::GameTest {};

// Every output call here must skip the caller but still act locally. ClearScreen comes last
// because it draws the status bar that the remaining checks read, with 0 BPS and access 32767
// where the remote session shows 2400 and 20.
TEST_F(LocalMarkupTest, NothingIsSentInALocalSession) {
  WriteMarkupLine(g().term, "\v1\vyhello");
  WriteRaw(g().term, "x");
  MoveCursor(g().term, 3, 3);
  ClearLines(g().term, 1, 2);
  ClearScreen(g().term);
  EXPECT_EQ(caller().sent(), "");
  EXPECT_NE(LocalRow(screen(), 24).find("Jo Tester @ 0 BPS"), std::string::npos);
  EXPECT_NE(LocalRow(screen(), 25).find("Access : 32767"), std::string::npos);
  EXPECT_NE(LocalRow(screen(), 25).find("Time : 90 mins"), std::string::npos);
  EXPECT_NE(LocalRow(screen(), 25).find("[ANSI]"), std::string::npos);
}

}  // namespace
}  // namespace morvek
