// Screen files: typing with pages, abort and carrier watch; the local ANSI interpreter;
// text-line files.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>

#include "door/markup.h"
#include "door/screenfile.h"
#include "support/caller_screen.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

using testing::CallerScreen;
using testing::LocalRow;

std::string Lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class ScreenFileTest : public testing::RemoteGameTest {
 protected:
  ScreenFileTest() {
    ClearScreen(g().term);
    caller().TakeSent();
  }
  void Show(std::string_view bytes, int page_length = 22) {
    dir_.WriteFile("ansi/test.ans", bytes);
    ShowTextFile(g().term, "ansi\\test.ans", page_length);
  }
};

TEST_F(ScreenFileTest, PagesEndAfterPageLengthMinusOneLines) {
  const struct {
    int page_length, lines;
    std::vector<int> pause_after;  // line numbers followed by the [ENTER] pause
  } cases[] = {
      {22, 21, {21}}, {22, 20, {}}, {22, 50, {21, 42}}, {23, 22, {22}}, {23, 21, {}},
  };
  for (const auto& c : cases) {
    // Keys typed ahead are swallowed by the typer: each CR comes while its pause waits.
    for (std::size_t i = 1; i <= c.pause_after.size(); ++i) caller().TypeAfter(i, "\r");
    Show(Lines(c.lines), c.page_length);
    const std::string sent = caller().TakeSent();
    EXPECT_EQ(caller().input().Pending(), 0u) << c.lines;
    EXPECT_EQ(Count(sent, "[ENTER]"), c.pause_after.size()) << c.lines;
    for (const int after : c.pause_after) {
      const std::string before = "line " + std::to_string(after) + "\r\n[ENTER]";
      EXPECT_NE(sent.find(before), std::string::npos) << after;
    }
  }
}

TEST_F(ScreenFileTest, PauseWaitsForCrAndErasesThePrompt) {
  caller().TypeAfter(1, "x \r");  // at the pause other keys are ignored, a space too
  Show(Lines(21) + "after");
  const std::string sent = caller().sent();
  const std::string pause =
      "line 21\r\n[ENTER]" + std::string("\b \b\b \b\b \b\b \b\b \b\b \b\b \b") + "after";
  EXPECT_NE(sent.find(pause), std::string::npos);
  CallerScreen seen;
  seen.Feed(sent);
  EXPECT_EQ(seen.Row(22), "after");
  EXPECT_FALSE(seen.Shows("[ENTER]"));
  EXPECT_EQ(LocalRow(screen(), 22), "after");
  EXPECT_EQ(LocalRow(screen(), 23), "");
}

// The file lines a caller's screen shows, top to bottom, when they follow each other without
// a gap; otherwise the rows as they are.
std::vector<std::string> ShownLines(const CallerScreen& seen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= CallerScreen::kRows; ++row) {
    if (seen.Row(row).rfind("line ", 0) == 0) rows.push_back(seen.Row(row));
  }
  return rows;
}

std::vector<std::string> LineRun(int first, int last) {
  std::vector<std::string> run;
  for (int i = first; i <= last; ++i) run.push_back("line " + std::to_string(i));
  return run;
}

// Multi-page files on a 25-row caller screen: every line arrives, on both kinds of
// terminal, whether the file starts at the top or below a heading (as the title screen's
// does), and the pause stands on the row after the page.
class PagingTest : public ScreenFileTest,
                   public ::testing::WithParamInterface<testing::CallerTerminal> {};

TEST_P(PagingTest, EveryLineOfAMultiPageFileArrives) {
  const struct { int heading_lines, lines; } cases[] = {{0, 30}, {2, 30}, {0, 50}, {2, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.heading_lines << " + " << c.lines);
    ClearScreen(g().term);
    for (int i = 0; i < c.heading_lines; ++i) WriteRawLine(g().term, "heading");
    const int pauses = (c.lines) / 21;
    for (int i = 1; i <= pauses; ++i) caller().TypeAfter(i, "\r");
    Show(Lines(c.lines));
    const std::string sent = caller().TakeSent();
    EXPECT_EQ(caller().input().Pending(), 0u);

    // At each pause: the page's lines without a gap, the last of them right above [ENTER].
    std::size_t at = 0;
    for (int i = 1; i <= pauses; ++i) {
      at = sent.find("[ENTER]", at) + 7;
      CallerScreen seen(GetParam());
      seen.Feed(sent.substr(0, at));
      const std::vector<std::string> shown = ShownLines(seen);
      ASSERT_FALSE(shown.empty());
      EXPECT_EQ(shown.back(), "line " + std::to_string(21 * i));
      EXPECT_EQ(shown, LineRun(21 * i - static_cast<int>(shown.size()) + 1, 21 * i));
      EXPECT_EQ(seen.Row(seen.CursorRow()), "[ENTER]");
      EXPECT_EQ(seen.Row(seen.CursorRow() - 1), "line " + std::to_string(21 * i));
    }
    // At the end: the screen is the file's tail, line after line.
    CallerScreen seen(GetParam());
    seen.Feed(sent);
    EXPECT_FALSE(seen.Shows("[ENTER]"));
    EXPECT_EQ(ShownLines(seen), LineRun(c.lines - 23, c.lines));
    EXPECT_EQ(seen.CursorRow(), 25);
  }
}

// Space at the start of the second page aborts there; the first page stays whole.
TEST_P(PagingTest, AbortOnTheSecondPage) {
  caller().TypeAfter(1, "\r ");
  Show(Lines(50));
  CallerScreen seen(GetParam());
  seen.Feed(caller().sent());
  EXPECT_EQ(ShownLines(seen), LineRun(1, 21));
  EXPECT_EQ(seen.Row(23), "[ABORTED]");
  EXPECT_EQ(caller().input().Pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Terminals, PagingTest, ::testing::ValuesIn(testing::kCallerTerminals),
                         ::testing::PrintToStringParamName());

TEST_F(ScreenFileTest, SpaceAbortsOtherKeysAreSwallowed) {
  caller().Type("q ");
  Show(Lines(100));
  CallerScreen seen;
  seen.Feed(caller().sent());
  EXPECT_EQ(seen.Row(1), "l");  // one byte went out before the space was seen
  EXPECT_EQ(seen.Row(2), "[ABORTED]");
  EXPECT_EQ(seen.Foreground(2, 2), 14);
  EXPECT_EQ(caller().input().Pending(), 0u);
}

TEST_F(ScreenFileTest, CarrierLossWhileTyping) {
  caller().DropCarrier();
  EXPECT_EQ(RunCall(g(), [&] { Show("abc"); }), LineEnd::kCarrierLoss);
  EXPECT_EQ(caller().sent(), "");
  EXPECT_NE(dir_.ReadFile("morvek.log").value_or("").find("dropped carrier"), std::string::npos);
}

TEST_F(ScreenFileTest, InterpreterActsOnTheLocalScreen) {
  const struct {
    const char* name;
    std::string file;
    int column, row;       // where the cursor ends
    int attr;              // of the cell left of the cursor
    const char* row_text;  // the text of `row`
    const char* sent = nullptr;  // what the caller gets when not the file as it is
  } cases[] = {
      {"clear", "ab\033[2JX", 2, 1, 0x07, "X", "ab\033[2J\033[HX"},
      {"clear and position", "ab\033[2J\033[1;1HX", 2, 1, 0x07, "X"},
      {"bright yellow", "\033[1;33mX", 2, 1, 0x0E, "X"},
      {"reset", "\033[1;33;44m\033[0mX", 2, 1, 0x07, "X"},
      {"background", "\033[44mX", 2, 1, 0x17, "X"},
      {"bold after colour", "\033[31m\033[1mX", 2, 1, 0x0C, "X"},
      {"bold then colour", "\033[1m\033[32mX", 2, 1, 0x0A, "X"},
      {"reset forgets the colour", "\033[1;31m\033[0m\033[1mX", 2, 1, 0x0F, "X"},
      {"position", "\033[5;10HX", 11, 5, 0x07, "         X"},
      {"position f", "\033[5;10fX", 11, 5, 0x07, "         X"},
      {"four parameters", "\033[5;10;7;7HX", 11, 5, 0x07, "         X"},
      {"four colours", "\033[1;31;44;32mX", 2, 1, 0x1C, "X"},
      {"byte arithmetic", "\033[261;10HX", 11, 5, 0x07, "         X"},
      {"zero position ignored", "ab\033[HX", 4, 1, 0x07, "abX"},
      {"up", "\033[5;10H\033[2AX", 11, 3, 0x07, "         X"},
      {"up one", "\033[5;10H\033[AX", 11, 4, 0x07, "         X"},
      {"down", "\033[5;10H\033[BX", 11, 6, 0x07, "         X"},
      {"right", "\033[5;10H\033[CX", 12, 5, 0x07, "          X"},
      {"left", "\033[5;10H\033[3DX", 8, 5, 0x07, "      X"},
      {"up off the window", "\033[2;10H\033[5AX", 11, 2, 0x07, "         X"},
      {"save and restore", "\033[5;10H\033[s\033[1;1H\033[uX", 11, 5, 0x07, "         X"},
      {"erase to the end", "abcdef\033[1;3H\033[K", 80, 1, 0x07, "ab"},
      {"other letters", "\033[?7hX", 2, 1, 0x07, "X"},
  };
  for (const auto& c : cases) {
    ClearScreen(g().term);
    screen().SetForeground(7);
    g().term.door.intensity = 0;
    g().term.door.ansi_foreground = 7;
    caller().TakeSent();
    Show(c.file);
    // The caller gets the sequences as they are, and a home after a clear that lacks one.
    EXPECT_EQ(caller().sent(), c.sent != nullptr ? c.sent : c.file) << c.name;
    EXPECT_EQ(screen().WhereX(), c.column) << c.name;
    EXPECT_EQ(screen().WhereY(), c.row) << c.name;
    if (c.column > 1) {
      EXPECT_EQ(screen().At(c.column - 1, c.row).attr, c.attr) << c.name;
    }
    EXPECT_EQ(LocalRow(screen(), c.row), c.row_text) << c.name;
  }
}

TEST_F(ScreenFileTest, FileEndingInsideASequence) {
  Show("ab\033[1;3");
  EXPECT_EQ(caller().sent(), "ab\033[1;3");
  EXPECT_EQ(LocalRow(screen(), 1), "ab");
  EXPECT_EQ(screen().WhereX(), 3);
}

TEST_F(ScreenFileTest, BrokenSequenceGoesOnAsText) {
  const std::string file = "\033[" + std::string(100, '1') + "Xend";
  Show(file);
  EXPECT_EQ(caller().sent(), file);
  EXPECT_EQ(LocalRow(screen(), 1), std::string(38, '1') + "Xend");  // 64 bytes were the sequence
}

// A line far longer than the screen, NUL bytes in it, and a sequence that never ends: all
// reach the caller byte for byte, the local screen wraps and scrolls inside its window, and
// only line ends count towards a page.
TEST_F(ScreenFileTest, LongLinesNulBytesAndEndlessSequences) {
  std::string file;
  for (int i = 0; i < 10000; ++i) file.push_back(i % 7 == 0 ? '\0' : 'x');
  file += "\r\n\033[" + std::string(100000, '9');
  Show(file);
  EXPECT_EQ(caller().sent(), file);
  EXPECT_EQ(Count(caller().sent(), "[ENTER]"), 0u);
  EXPECT_EQ(LocalRow(screen(), 23).substr(0, 10), std::string(10, '9'));
  EXPECT_GE(screen().WhereY(), 1);
  EXPECT_LE(screen().WhereY(), 23);
}

TEST_F(ScreenFileTest, RandomBytesAreTypedSafely) {
  std::mt19937 random(11);
  const char kAlphabet[] = "\033[;0123456789ABCDHJKfmsu\r\n\b\a ?x\xFF";
  std::string file;
  for (int i = 0; i < 50000; ++i) {
    file.push_back(random() % 4 == 0 ? static_cast<char>(random() & 0xFF)
                                     : kAlphabet[random() % (sizeof kAlphabet - 1)]);
  }
  Show(file, 1 << 30);
  // Byte for byte, but for the home that follows each clear.
  const auto homed = [](std::string s) {
    for (std::size_t at = 0; (at = s.find("\033[2J\033[H", at)) != std::string::npos;) {
      s.erase(at + 4, 3);
    }
    return s;
  };
  EXPECT_EQ(homed(caller().sent()), homed(file));
  EXPECT_GE(screen().WhereX(), 1);
  EXPECT_LE(screen().WhereX(), 80);
  EXPECT_GE(screen().WhereY(), 1);
  EXPECT_LE(screen().WhereY(), 23);
  CallerScreen seen;
  seen.Feed(file);
}

TEST_F(ScreenFileTest, MissingAndEmptyFiles) {
  ShowTextFile(g().term, "ansi\\nothere.ans", 22);
  EXPECT_EQ(caller().TakeSent(), "ansi\\nothere.ans is missing, please report to SYSOP!\r\n");
  Show("");
  EXPECT_EQ(caller().sent(), "");
  // A directory where the file should be cannot be opened for reading: missing, not fatal.
  std::filesystem::create_directory("ansi/adir.ans");
  ShowTextFile(g().term, "ansi\\adir.ans", 22);
  EXPECT_EQ(caller().TakeSent(), "ansi\\adir.ans is missing, please report to SYSOP!\r\n");
}

TEST_F(ScreenFileTest, ShowScreenAndWait) {
  dir_.WriteFile("ansi/story.ans", "Once\r\n");
  caller().TypeAfter(1, "a\r");
  ShowScreenAndWait(g().term, "ansi\\story.ans");
  CallerScreen seen;
  seen.Feed(caller().sent());
  EXPECT_EQ(seen.Row(2), std::string(69, ' ') + "[ENTER]");
  EXPECT_EQ(seen.Foreground(71, 2), 14);
  EXPECT_EQ(caller().input().Pending(), 0u);
}

class LocalScreenFileTest : public testing::GameTest {};

TEST_F(LocalScreenFileTest, LocalViewerCannotAbortAndPausesAtRow23) {
  ClearScreen(g().term);
  keyboard().Type(" ");  // swallowed by the pause, which goes on waiting for CR
  keyboard().TypeAfter(1000, "\r");
  dir_.WriteFile("ansi/l.ans", Lines(25));
  std::int64_t start = clock().ElapsedMs();
  ShowTextFile(g().term, "ansi\\l.ans", 22);
  EXPECT_GE(clock().ElapsedMs() - start, 1000);
  EXPECT_EQ(LocalRow(screen(), 22), "line 25");
  EXPECT_EQ(caller().sent(), "");
}

TEST_F(LocalScreenFileTest, PickTextLine) {
  dir_.WriteFile("levels/run.txt", "one\r\ntwo\r\nthree\r\n");
  EXPECT_EQ(PickTextLine(g().term, g().random, "levels\\run.txt", 2).str(), "two");
  EXPECT_EQ(PickTextLine(g().term, g().random, "levels\\run.txt", 4).str(), "");
  std::set<std::string> seen;
  for (int i = 0; i < 60; ++i) seen.insert(PickTextLine(g().term, g().random, "levels\\run.txt", 0).str());
  EXPECT_EQ(seen, (std::set<std::string>{"one", "two", "three"}));
  EXPECT_EQ(PickTextLine(g().term, g().random, "levels\\walk.txt", 1).str(),
            "SEVERE ERROR!  Report to SYSOP! levels\\walk.txtnot found!");
  dir_.WriteFile("levels/empty.txt", "");
  EXPECT_EQ(PickTextLine(g().term, g().random, "levels\\empty.txt", 0).str(), "");
  std::filesystem::create_directory("levels/adir.txt");
  EXPECT_EQ(PickTextLine(g().term, g().random, "levels\\adir.txt", 1).str(),
            "SEVERE ERROR!  Report to SYSOP! levels\\adir.txtnot found!");
}

}  // namespace
}  // namespace morvek
