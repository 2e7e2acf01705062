/*
 * Writes text with \v colour codes through a LocalWriter and reads the ScreenBuffer behind it to
 * see which colours, characters and cursor position result. Each test or table row builds a fresh
 * screen first and then the writer on it, because intensity and colours carry over from one write
 * to the next.
 */
#include <gtest/gtest.h>

#include "setup/local_writer.h"

namespace morvek {
namespace {

// Foreground and background of the cell where the text's first visible byte lands.
struct Colours {
  int fg;
  int bg;
};

Colours ColoursAfter(LocalWriter& w, const Text& markup) {
  WriteLocalMarkup(w, markup);
  return {w.screen.Foreground(), w.screen.Background()};
}

TEST(SetupLocalWriterTest, ColourCodesActAsOnTheLocalScreen) {
  struct Case {
    const char* name;
    Text markup;
    int fg;
    int bg;
  };
  // A bright colour is the dark one plus 8, so brown 6 becomes yellow 14; blink adds 128 and
  // leaves red at 4.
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
    ScreenBuffer screen;
    LocalWriter w(screen);
    const Colours got = ColoursAfter(w, c.markup);
    EXPECT_EQ(got.fg, c.fg);
    EXPECT_EQ(got.bg, c.bg);
  }
}

TEST(SetupLocalWriterTest, IntensityLastsAcrossCalls) {
  ScreenBuffer screen;
  LocalWriter w(screen);
  WriteLocalMarkup(w, "\v1\vr");
  WriteLocalMarkup(w, "\vg");
  // Code 1 from the first call still applies, so green is 2 + 8 = 10.
  EXPECT_EQ(screen.Foreground(), 10);
}

TEST(SetupLocalWriterTest, CodesAreNotShownAndRawBytesAre) {
  ScreenBuffer screen;
  LocalWriter w(screen);
  WriteLocalMarkup(w, "a\vrb\v");
  EXPECT_EQ(screen.At(1, 1).ch, 'a');
  EXPECT_EQ(screen.At(2, 1).ch, 'b');
  EXPECT_EQ(screen.At(2, 1).attr, 0x04);
  EXPECT_EQ(screen.WhereX(), 3);  // the trailing code byte writes nothing

  WriteLocalRaw(w, "\v1");
  // 0x0B is the \v byte itself, shown as a character here.
  EXPECT_EQ(screen.At(3, 1).ch, 0x0B);
  EXPECT_EQ(screen.At(4, 1).ch, '1');
}

TEST(SetupLocalWriterTest, MarkupLineEndsTheLineWithoutAGuardOnRow24) {
  ScreenBuffer screen;
  LocalWriter w(screen);
  screen.GotoXY(5, 23);
  WriteLocalMarkupLine(w, "x");
  EXPECT_EQ(screen.WhereY(), 24);
  EXPECT_EQ(screen.WhereX(), 1);
  EXPECT_EQ(screen.At(5, 23).ch, 'x');  // nothing scrolled
}

}  // namespace
}  // namespace morvek
