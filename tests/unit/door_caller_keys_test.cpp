// What the keys of today's terminals do: Backspace as 8 or DEL, the cursor keys in both of
// their forms, function keys, a terminal's cursor position report and a lone ESC, at a line
// prompt, at the level prompt and in a fight.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "castle/levelloop.h"
#include "combat/fight.h"
#include "door/input.h"
#include "session/log.h"
#include "unit/castle_world_test.h"

namespace morvek::testing {
namespace {

struct KeyCase {
  const char* name;
  std::string keys;  // as the terminal sends them, at once
  // At a line prompt, after "ab": what the line holds once "c" and Enter follow.
  const char* line;
  // At the level prompt, standing on the store square (38, 10): where the key leads. The
  // square's west and south rooms are open; north is a wall and east the castle door.
  int x, y;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

const KeyCase kKeys[] = {
    {"backspace", "\b", "ac", 38, 10},
    {"DEL as backspace", "\x7F", "ac", 38, 10},
    {"up", "\033[A", "abc", 38, 10},
    {"down", "\033[B", "abc", 38, 12},
    {"right", "\033[C", "abc", 38, 10},
    {"left", "\033[D", "abc", 36, 10},
    {"up, application mode", "\033OA", "abc", 38, 10},
    {"down, application mode", "\033OB", "abc", 38, 12},
    {"right, application mode", "\033OC", "abc", 38, 10},
    {"left, application mode", "\033OD", "abc", 36, 10},
    {"F1", "\033OP", "abc", 38, 10},
    {"F5", "\033[15~", "abc", 38, 10},
    {"F1 of the Linux console", "\033[[A", "abc", 38, 10},
    {"ctrl-up", "\033[1;5A", "abc", 38, 10},
    {"home", "\033[1~", "abc", 38, 10},
    {"home, xterm", "\033[H", "abc", 38, 10},
    {"end", "\033[F", "abc", 38, 10},
    {"cursor position report", "\033[12;40R", "abc", 38, 10},
    {"lone ESC", "\033", "abc", 38, 10},
    {"digit 2", "2", "ab2c", 38, 12},
    {"digit 4", "4", "ab4c", 36, 10},
};

// The rest of what the caller types comes this long after the key: a lone ESC has been
// given up on as a sequence by then.
constexpr std::int64_t kLater = 1000;

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

class CallerKeysTest : public WorldTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(CallerKeysTest, AtALinePrompt) {
  const KeyCase& c = GetParam();
  caller().Type("ab" + c.keys);
  caller().TypeAfter(kLater, "c\r");
  EXPECT_EQ(ReadLine(g().term, 20).str(), c.line);
  EXPECT_EQ(caller().input().Pending(), 0u);
  // The echo shows the line as it is: no byte of a sequence, no digit for an arrow.
  CallerScreen seen;
  seen.Feed(caller().TakeSent());
  EXPECT_EQ(seen.Row(1), c.line);
}

TEST_P(CallerKeysTest, AtTheLevelPrompt) {
  const KeyCase& c = GetParam();
  PlayerRecord p = Walker();
  p.MazeX = kStoreX;
  AddCaller(p);
  SeedQuietSteps(g(), 4);
  Keys({"\r", c.keys});
  caller().HangUpWhenDone();
  EXPECT_EQ(RunCall(g(), [&] { PlayCastle(g()); }), LineEnd::kCarrierLoss);
  EXPECT_EQ(g().caller.CurrentPlayer.MazeX, c.x);
  EXPECT_EQ(g().caller.CurrentPlayer.MazeY, c.y);
  // No letter of a sequence was taken as a command: A opens the store, O the others menu and
  // R redraws, each from a cleared screen.
  const std::string sent = caller().sent();
  const std::string prompt = "What is thy wish, master : ";
  const std::size_t first = sent.find(prompt);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(Count(sent.substr(first), "\033[2J"), 0u);
}

TEST_P(CallerKeysTest, InAFight) {
  const KeyCase& c = GetParam();
  g().caller.CurrentPlayer = Walker();
  g().caller.CurrentPlayer.Offense = 0;
  g().caller.CurrentPlayer.Defense = 0;
  g().caller.CurrentPlayer.Health = 10;
  Fighter rat;
  rat.Name = Text("Rat");
  rat.Health = 2;
  rat.AttackPhrases = {Text("bitten"), Text("bitten"), Text("bitten")};
  // One exchange of blows of one, the question, the key, and then the attack that ends it.
  caller().TypeAfter(1, c.keys);
  caller().TypeAfter(kLater, "A");
  EXPECT_EQ(Fight(g(), rat), FightEnd::kWon);
  const std::string said = Plain(caller().TakeSent());
  EXPECT_EQ(Count(said, "<A>ttack or <R>un [A] : "), 1u);
  EXPECT_EQ(Count(said, "ATTACK!"), 1u);
  EXPECT_EQ(said.find("RUN!"), std::string::npos);
  EXPECT_EQ(g().caller.CurrentPlayer.Health, 9);
  EXPECT_EQ(caller().input().Pending(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Keys, CallerKeysTest, ::testing::ValuesIn(kKeys),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                           std::string name;
                           for (const char ch : std::string(info.param.name)) {
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           }
                           return name;
                         });

// The sysop's arrows on the local keyboard walk the maze as the caller's do.
TEST_F(WorldTest, TheSysopsArrowsWalkTheMaze) {
  PlayerRecord p = Walker();
  p.MazeX = kStoreX;
  AddCaller(p);
  SeedQuietSteps(g(), 4);
  const std::string down("\0\x50", 2), up("\0\x48", 2), left("\0\x4B", 2);
  std::int64_t at = 0;
  for (const std::string& key :
       {std::string("\r"), down, up, left, std::string("Q"), std::string("Y")}) {
    keyboard().TypeAfter(at += 500, key);
  }
  PlayCastle(g());
  EXPECT_EQ(g().caller.CurrentPlayer.MazeX, 36);
  EXPECT_EQ(g().caller.CurrentPlayer.MazeY, 10);
  EXPECT_EQ(g().caller.CurrentPlayer.MovesLeft, 300 - 3 * 2);
  EXPECT_EQ(g().caller.LevelMaze.At(36, 10).Content, kSleeper);
}

// A sequence whose bytes come apart, as over a slow line, is still one key; a byte that
// cannot belong to a sequence ends it and counts as typed.
TEST_F(WorldTest, SequencesAcrossPausesAndBytesAfterAnEsc) {
  caller().Type("\033");
  caller().TypeAfter(kEscapeWaitMs / 2, "[");
  caller().TypeAfter(kEscapeWaitMs, "D");
  EXPECT_EQ(GetKey(g().term, true), Key::kLeft);
  caller().Type("\033x");
  EXPECT_EQ(GetKey(g().term, true), Key::kEscape);
  EXPECT_EQ(GetKey(g().term, true), 'x');
  caller().Type("\033[12\r");
  EXPECT_EQ(GetKey(g().term, true), Key::kUnused) << "the broken sequence";
  EXPECT_EQ(GetKey(g().term, true), Key::kEnter);
  caller().Type("\033[");  // and then nothing more
  caller().TypeAfter(kLater, "y");
  EXPECT_EQ(GetKey(g().term, false), Key::kUnused);
  EXPECT_EQ(GetKey(g().term, false), 'y');
  // A lone ESC is Escape once the wait is over, and no sooner.
  caller().Type("\033");
  const std::int64_t start = clock().ElapsedMs();
  EXPECT_EQ(GetKey(g().term, true), Key::kEscape);
  EXPECT_GE(clock().ElapsedMs() - start, kEscapeWaitMs);
  EXPECT_LT(clock().ElapsedMs() - start, kEscapeWaitMs + 100);
}

}  // namespace
}  // namespace morvek::testing
