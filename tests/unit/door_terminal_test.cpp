// The terminal on its own: a plain terminal (setup's screen) and the line ends it throws.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "door/clock.h"
#include "door/port.h"
#include "door/input.h"
#include "door/markup.h"
#include "door/terminal.h"
#include "support/fake_platform.h"

namespace morvek {
namespace {

// Foreground and background of the cell where the text's first visible byte lands.
struct Colours {
  int fg;
  int bg;
};

Colours ColoursAfter(Terminal& term, const Text& markup) {
  WriteMarkup(term, markup);
  return {term.screen().Foreground(), term.screen().Background()};
}

TEST(PlainTerminalTest, ColourCodesActAsOnTheLocalScreen) {
  struct Case {
    const char* name;
    Text markup;
    int fg;
    int bg;
  };
  const Case cases[] = {
      {"bright yellow", "\v1\vy", 14, 0},
      {"normal brown", "\v0\vy", 6, 0},
      {"blink keeps the colour dark", "\v5\vr", 4 + 128, 0},
      {"upper case sets only the background", "\v1\vb\vB", 9, 1},
      {"unlisted letters act as w", "\vq\vQ", 7, 7},
      {"code 0 resets both", "\v1\vc\vR\v0", 7, 0},
      {"other codes do nothing", "\vg\v2\v#", 2, 0},
      {"black on light grey", "\vW\vx", 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakePlatform platform;
    Terminal term(platform, TerminalMode::kPlain);
    const Colours got = ColoursAfter(term, c.markup);
    EXPECT_EQ(got.fg, c.fg);
    EXPECT_EQ(got.bg, c.bg);
  }
}

TEST(PlainTerminalTest, IntensityLastsAcrossCalls) {
  testing::FakePlatform platform;
  Terminal term(platform, TerminalMode::kPlain);
  ScreenBuffer& screen = term.screen();
  WriteMarkup(term, "\v1\vr");
  WriteMarkup(term, "\vg");
  EXPECT_EQ(screen.Foreground(), 10);
}

TEST(PlainTerminalTest, CodesAreNotShownAndRawBytesAre) {
  testing::FakePlatform platform;
  Terminal term(platform, TerminalMode::kPlain);
  ScreenBuffer& screen = term.screen();
  WriteMarkup(term, "a\vrb\v");
  EXPECT_EQ(screen.At(1, 1).ch, 'a');
  EXPECT_EQ(screen.At(2, 1).ch, 'b');
  EXPECT_EQ(screen.At(2, 1).attr, 0x04);
  EXPECT_EQ(screen.WhereX(), 3);  // the trailing code byte writes nothing

  WriteRaw(term, "\v1");
  EXPECT_EQ(screen.At(3, 1).ch, 0x0B);
  EXPECT_EQ(screen.At(4, 1).ch, '1');
}

TEST(PlainTerminalTest, MarkupLineEndsTheLineWithoutAGuardOnRow24) {
  testing::FakePlatform platform;
  Terminal term(platform, TerminalMode::kPlain);
  ScreenBuffer& screen = term.screen();
  screen.GotoXY(5, 23);
  WriteMarkupLine(term, "x");
  EXPECT_EQ(screen.WhereY(), 24);
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.At(5, 23).ch, 'x');  // nothing scrolled
}

TEST(PlainTerminalTest, HasNoSessionClockAndNoStatusBar) {
  testing::FakePlatform platform;
  Terminal term(platform, TerminalMode::kPlain);
  term.login.MinutesAllowed = 0;  // a session terminal would end at the first write
  platform.fake_clock().AdvanceMinutes(600);
  WriteMarkup(term, "\vRx");
  ClearScreen(term);
  EXPECT_EQ(term.screen().At(1, 1).attr, 0x47);  // cleared in the current background
  EXPECT_EQ(term.screen().At(1, 24).ch, ' ');
  EXPECT_EQ(term.screen().At(1, 24).attr, 0x47);  // rows 24 and 25 stay the screen's
  EXPECT_EQ(term.screen().WhereY(), 1);
}

// A line end leaves the door as LineEnded, whoever runs it: the door itself saves and ends
// nothing.
TEST(TerminalTest, LineEndsLeaveTheDoorAsLineEnded) {
  struct Case {
    const char* name;
    LineEnd end;
  };
  const Case cases[] = {{"carrier loss", LineEnd::kCarrierLoss}, {"time-out", LineEnd::kTimeOut}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakePlatform platform;
    Terminal term(platform);
    InitDoorDefaults(term);
    term.door.comm = {1, 2400, true};
    OpenPort(term);
    std::optional<LineEnd> thrown;
    try {
      if (c.end == LineEnd::kCarrierLoss) {
        platform.caller().DropCarrier();
        GetKey(term, true);
      } else {
        term.login.MinutesAllowed = 0;
        WriteRaw(term, "x");
      }
    } catch (const LineEnded& e) {
      thrown = e.end;
    }
    EXPECT_EQ(thrown, c.end);
  }
}

}  // namespace
}  // namespace morvek
