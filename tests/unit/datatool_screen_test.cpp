// Screen sources: the colour markup, pages and panel lines they compile to, and where the
// typed bytes land.
#include <gtest/gtest.h>

#include <string>

#include "screen_check.h"
#include "screen_source.h"

namespace morvek::data {
namespace {

constexpr char kPage[] = "\033[0m\033[2J\033[1;1H";

std::string Lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "x\n";
  return s;
}

std::string Compile(const std::string& source, ScreenKind kind, Faults* faults_out = nullptr) {
  Faults faults;
  const auto bytes = CompileScreen(source, kind, "s.txt", faults);
  if (faults_out != nullptr) *faults_out = faults;
  return bytes.value_or("<refused>");
}

TEST(ScreenSource, MarkupBecomesTheSequencesTheLocalScreenUnderstands) {
  const struct {
    const char* source;
    const char* line;  // the compiled line, without page start, line end and closing reset
  } cases[] = {
      {"{1y}Gold", "\033[1;33mGold"},
      {"{0cB}x", "\033[0;36;44mx"},
      {"{1wB0r}x", "\033[1;37;44m\033[0;31mx"},  // a 0 after the first place starts anew
      {"{01yR}x", "\033[0;1;33m\033[41mx"},      // three parameters at most
      {"{5r}!", "\033[5;31m!"},
      {"a {{b} c", "a {b} c"},
      {"─┤ ■·", "\xC4\xB4 \xFE\xFA"},
      {"{esc}[5Cx", "\033[5Cx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(Compile(c.source, ScreenKind::kFull), std::string(kPage) + c.line + "\r\n\033[0m");
  }
}

TEST(ScreenSource, RefusesWhatWouldShowWrongly) {
  const struct {
    const char* source;
    ScreenKind kind;
    const char* what;
  } cases[] = {
      {"{1q}x", ScreenKind::kFull, "'q' is not a colour code"},
      {"{1y", ScreenKind::kFull, "without its '}'"},
      {"a\tb", ScreenKind::kFull, "control character"},
      {"☺", ScreenKind::kFull, "control byte in code page 437"},
      {"☃", ScreenKind::kFull, "no place in code page 437"},
      {"{1w}12345678901234567890123456789", ScreenKind::kPanel, "29 columns wide"},
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11", ScreenKind::kPanel, "11 lines, more than 10"},
      {"a\n{page}\nb", ScreenKind::kPanel, "only one page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Faults faults;
    EXPECT_EQ(Compile(c.source, c.kind, &faults), "<refused>");
    ASSERT_FALSE(faults.empty());
    EXPECT_NE(faults[0].what.find(c.what), std::string::npos) << faults[0].what;
    EXPECT_TRUE(faults[0].where.starts_with("s.txt:")) << faults[0].where;
  }
  Faults faults;
  Compile(std::string(80, 'x'), ScreenKind::kFull, &faults);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].what, "line is 80 columns wide, more than the 79 of a screen");
}

// A page of the pager holds 21 lines of a full screen; an inner page is filled up to that so
// that the next one starts, cleared, right after the pause. The last page keeps a row free
// for the prompt that follows the file.
TEST(ScreenSource, PagesFitThePager) {
  const std::string two_pages = Compile("a\nb\n{page}\nc", ScreenKind::kFull);
  std::string want = kPage + std::string("a\r\nb\r\n");
  for (int i = 2; i < 21; ++i) want += "\r\n";
  want += kPage + std::string("c\r\n\033[0m");
  EXPECT_EQ(two_pages, want);

  Faults faults;
  EXPECT_EQ(Compile(Lines(21), ScreenKind::kFull, &faults), "<refused>");
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].what, "page 1 has 21 lines, more than 20");
  EXPECT_EQ(Compile(Lines(22) + "{page}\nx", ScreenKind::kFull), "<refused>");
  EXPECT_NE(Compile(Lines(21) + "{page}\nx", ScreenKind::kFull), "<refused>");
  EXPECT_NE(Compile(Lines(21), ScreenKind::kDeath), "<refused>");
  EXPECT_EQ(Compile(Lines(22), ScreenKind::kDeath), "<refused>");
}

TEST(ScreenSource, PanelLinesStepOverTheBorder) {
  EXPECT_EQ(Compile("{1y}ab\n\ncd", ScreenKind::kPanel),
            "\033[C\033[1;33mab\r\n\033[C\r\n\033[Ccd\r\n\033[0m");
}

TEST(ScreenSource, DecompileGivesBackTheSource) {
  const struct {
    const char* source;
    ScreenKind kind;
  } cases[] = {
      {"{1y}Gold {0cB}on blue{{x}\n\n  last\n", ScreenKind::kFull},
      {"one\n{page}\n{1r}two\n\n", ScreenKind::kFull},
      {"{1g}▄▄\n{0w}·\n", ScreenKind::kPanel},
      {"{esc}[2Cmoved\n", ScreenKind::kDeath},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(DecompileScreen(Compile(c.source, c.kind), c.kind), c.source);
  }
}

TEST(ScreenSource, KindsByName) {
  EXPECT_EQ(KindOfScreen("gatek0.ans"), ScreenKind::kPanel);
  EXPECT_EQ(KindOfScreen("KEY7.ANS"), ScreenKind::kPanel);
  EXPECT_EQ(KindOfScreen("vending.ans"), ScreenKind::kPanel);
  EXPECT_EQ(KindOfScreen("keys.ans"), ScreenKind::kFull);
  EXPECT_EQ(KindOfScreen("ydead.ans"), ScreenKind::kDeath);
  EXPECT_EQ(KindOfScreen("title1.ans"), ScreenKind::kFull);
}

TEST(ScreenCheck, PanelPicturesThatStayInside) {
  const char* inside[] = {
      "\033[C\033[1;33mab\r\n\033[Ccd\r\n\033[0m",
      "\033[2;2Hx\033[11;29Hy",            // the panel's two corners, placed absolutely
      "\033[28Cx\r\n\033[Cy\033[s\033[u",  // column 29 by a relative move
      "\033[C\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n",  // line ends below: nothing written
  };
  for (const char* ans : inside) {
    SCOPED_TRACE(ans);
    EXPECT_EQ(PanelProblem(ans), std::nullopt);
  }
  EXPECT_EQ(PanelProblem("\033[C\033[1;2Hx"),
            "writes at column 2, row 1, outside the side panel "
            "(columns 2-29 of rows 2-11)");
}

TEST(ScreenCheck, FullScreensUpToColumn80) {
  EXPECT_EQ(ScreenProblem(std::string(80, 'x') + "\r\n"), std::nullopt);
  EXPECT_EQ(ScreenProblem("\033[1;33m" + std::string(81, 'x')),
            "a line runs past column 80 (row 1)");
}

}  // namespace
}  // namespace morvek::data
