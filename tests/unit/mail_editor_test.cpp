// The ten-line mail editor, driven by the caller's keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/mail.h"
#include "platform/files.h"
#include "support/caller_screen.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

// Runs MailEditor on queued keystrokes and checks the body it returns and the screen the caller
// sees. Edit queues the keys, calls the editor, confirms that no key is left and feeds the output
// to the emulated screen, so checks on that screen belong after Edit. Lines drops the empty lines
// at the end of a body, while blank lines between written ones stay, so the cases list just the
// text expected.
std::vector<std::string> Lines(const MailBody& body) {
  std::vector<std::string> lines;
  for (const Text& t : body) lines.push_back(t.str());
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string Repeat(char c, int n) { return std::string(n, c); }

// Run on both kinds of caller terminal: the screen must be the same on each.
class MailEditorTest : public testing::RemoteGameTest,
                       public ::testing::WithParamInterface<testing::CallerTerminal> {
 protected:
  MailEditorTest() : seen_(GetParam()) { seen_.ShowBbsScreen(); }
  // Types `keys` into the editor and returns the body it gives back; every key typed must
  // have been used.
  MailBody Edit(const std::string& keys) {
    // The whole string is queued before the editor starts, so it has to carry the message to its
    // end, with the answer to the send prompt where one is asked.
    caller().Type(keys);
    MailBody body;
    body[3] = "left over";  // the editor starts from an empty body
    MailEditor(g(), body);
    EXPECT_EQ(caller().input().Pending(), 0u) << "keys left unread";
    seen_.Feed(caller().TakeSent());
    return body;
  }

  // Keeps its contents from one Edit to the next within a test; nothing here resets it between
  // cases.
  testing::CallerScreen seen_;
};

TEST_P(MailEditorTest, TypedLinesBecomeTheBody) {
  struct Case {
    const char* name;
    std::string keys;
    std::vector<std::string> lines;
  };
  std::string nine_lines;
  for (int i = 1; i <= 9; ++i) nine_lines += "line" + std::to_string(i) + "\r";
  std::vector<std::string> nine;
  for (int i = 1; i <= 9; ++i) nine.push_back("line" + std::to_string(i));
  auto with = [&nine](std::vector<std::string> rest) {
    std::vector<std::string> all = nine;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  };

  // A line wraps as soon as its 78th character arrives, not at the 79th. In the rightmost-blank
  // case 57 + 1 + 18 + 1 + 1 makes exactly 78, and the final b still moves down. The blank it
  // breaks at stays at the end of the upper line. A blank in column 57 is too far left to count,
  // so that line is cut after 78. Line ten has nowhere to wrap to and drops what exceeds 78.
  const Case cases[] = {
      {"Enter twice ends the message", "Hello\rWorld\r\rY", {"Hello", "World"}},
      {"Enter at the prompt sends", "Hi\r\r\r", {"Hi"}},
      {"ten lines end it by themselves", nine_lines + "last\rY", with({"last"})},
      {"line ten takes 78 characters and no wrap", nine_lines + Repeat('z', 80) + "\rY",
       with({Repeat('z', 78)})},
      {"line ten full with a blank does not wrap",
       nine_lines + Repeat('z', 69) + " " + Repeat('y', 10) + "\rY",
       with({Repeat('z', 69) + " " + Repeat('y', 8)})},
      {"blank at column 70 moves eight characters",
       Repeat('a', 69) + " " + Repeat('b', 8) + "c\r\rY",
       {Repeat('a', 69) + " ", Repeat('b', 8) + "c"}},
      {"the rightmost blank in columns 58-77 is taken",
       Repeat('a', 57) + " " + Repeat('a', 18) + " b" + "\r\rY",
       {Repeat('a', 57) + " " + Repeat('a', 18) + " ", "b"}},
      {"a blank in column 78 starts the next line",
       Repeat('a', 77) + " x\r\rY",
       {Repeat('a', 77) + " ", "x"}},
      {"no blank in columns 58-77 breaks after 78",
       Repeat('a', 56) + " " + Repeat('b', 21) + "b\r\rY",
       {Repeat('a', 56) + " " + Repeat('b', 21), "b"}},
      {"backspace edits the line", "abd\b\bx\r\rY", {"ax"}},
      {"backspace stops at the start of the line", "ab\r\b\b\bc\r\rY", {"ab", "c"}},
      {"DEL is backspace too", "abd\x7f\x7fx\r\rY", {"ax"}},
      {"other keys are ignored", std::string("a\x1b\x01\tb\r\rY"), {"ab"}},
      {"cursor keys and other sequences type nothing",
       "a\033[A\033OD\033[1;5C\033[15~b\r\rY",
       {"ab"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Lines(Edit(c.keys)), c.lines);
  }
}

TEST_P(MailEditorTest, EnterOnTheFirstLineCancelsWithoutAsking) {
  // One key is all there is: a send prompt here would need an answer that was never typed.
  const MailBody body = Edit("\r");
  EXPECT_TRUE(Lines(body).empty());
  EXPECT_FALSE(seen_.Shows("Send Tobbin"));
}

TEST_P(MailEditorTest, AnsweringNoCancels) {
  const MailBody body = Edit("Hello\r\rn");
  // Answering n throws away the Hello that was already typed.
  EXPECT_TRUE(body[0].empty());
  EXPECT_TRUE(seen_.Shows("Send Tobbin away with this mail? (Y/n) : Naw..."));
}

TEST_P(MailEditorTest, ScreenFollowsTheWrapAndBackspace) {
  Edit(Repeat('a', 69) + " " + Repeat('b', 8) + "c\rxy\b\r\rY");
  EXPECT_TRUE(seen_.Row(1).find("Please enter your message (ENTER Twice to Stop)") !=
              std::string::npos);
  // With the rules on rows 3 and 14, the ten body lines take rows 4 to 13, so line n stands on row
  // n + 3.
  EXPECT_EQ(seen_.At(1, 3), 0x1f);           // the top rule
  EXPECT_EQ(seen_.At(1, 14), 0x1e);          // the bottom rule
  EXPECT_EQ(seen_.Row(4), Repeat('a', 69));  // the blank and the moved word are erased
  EXPECT_EQ(seen_.Row(5), Repeat('b', 8) + "c");
  EXPECT_EQ(seen_.Row(6), "x");
  EXPECT_EQ(seen_.Row(16), "Send Tobbin away with this mail? (Y/n) : Yes");
}

// The printed terminal value becomes part of each test's name, so the printed forms must be unique
// and use just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Terminals, MailEditorTest, ::testing::ValuesIn(testing::kCallerTerminals),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace morvek
