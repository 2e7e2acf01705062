// Key input: the merge of both keyboards, the inactivity limit, carrier loss, the line
// editor and the sysop chat.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "door/helpers.h"
#include "door/input.h"
#include "session/title.h"
#include "support/caller_screen.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

using testing::CallerScreen;
using testing::LocalRow;

const std::string kAltC("\0\x2E", 2);

class InputTest : public testing::RemoteGameTest {
 protected:
  std::string Log() { return dir_.ReadFile("morvek.log").value_or(""); }
};

TEST_F(InputTest, InactivityEndsTheSessionJustAfterFourMinutes) {
  for (const bool remote : {true, false}) {
    g().term.door.comm.RemoteMode = remote;
    const std::int64_t start = clock().ElapsedMs();
    const int idles = platform_.idle_count();
    EXPECT_EQ(RunCall(g(), [&] { GetKey(g().term, true); }), LineEnd::kTimeOut);
    EXPECT_EQ(clock().ElapsedMs() - start, 240010) << "the first hundredth past four minutes";
    EXPECT_EQ(platform_.idle_count() - idles, 1) << "one wait, to the limit";
    EXPECT_NE(Log().find("Jo Tester timed out at"), std::string::npos);
    EXPECT_EQ(caller().sent(), "");  // the caller is shown nothing
    dir_.WriteFile("morvek.log", "");
  }
}

TEST_F(InputTest, AKeyJustBeforeTheLimitArrives) {
  caller().TypeAfter(239900, "a");
  EXPECT_EQ(GetKey(g().term, true), 'a');
  keyboard().TypeAfter(239900, "b");  // the limit counts from each call
  EXPECT_EQ(GetKey(g().term, true), 'b');
  EXPECT_EQ(Log(), "");
}

// The limit falls on the first hundredth of the clock past four minutes from the stamp that
// GetKey took, which holds the hundredth only: a key in the hundredth before it is read, a
// key in that hundredth comes too late (the limit is looked at first).
TEST_F(InputTest, TheLimitFallsOnItsHundredth) {
  struct Case {
    const char* name;
    int into_hundredth_ms;  // how far into a hundredth of the clock GetKey begins
    std::int64_t key_after_ms;
    bool read;
    std::int64_t ends_after_ms;  // the time-out, when the key is not read
  };
  const Case cases[] = {
      {"a key at 4:00.00", 0, 240000, true, 0},
      {"a key at 4:00.01", 0, 240010, false, 240010},
      {"a key at 5:00", 0, 300000, false, 240010},
      {"begun 5 ms into a hundredth, a key 4:00.004 later", 5, 240004, true, 0},
      {"begun 5 ms into a hundredth, a key 4:00.005 later", 5, 240005, false, 240005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock().Advance(10 - clock().ElapsedMs() % 10 + c.into_hundredth_ms);
    const std::int64_t start = clock().ElapsedMs();
    caller().TypeAfter(c.key_after_ms, "k");
    if (c.read) {
      EXPECT_EQ(GetKey(g().term, true), 'k');
      EXPECT_EQ(Log(), "");
    } else {
      EXPECT_EQ(RunCall(g(), [&] { GetKey(g().term, true); }), LineEnd::kTimeOut);
      EXPECT_EQ(clock().ElapsedMs() - start, c.ends_after_ms);
      EXPECT_NE(Log().find("timed out"), std::string::npos);
      clock().Advance(c.key_after_ms - c.ends_after_ms);
      while (caller().ByteWaiting()) caller().ReceiveByte();
      dir_.WriteFile("morvek.log", "");
    }
  }
}

// A wait that begins before midnight ends after it on the same hundredth as the rule of
// MinutesBetween gives.
TEST_F(InputTest, TheLimitAcrossMidnight) {
  clock().SetTime(23, 58, 30);
  EXPECT_EQ(RunCall(g(), [&] { GetKey(g().term, true); }), LineEnd::kTimeOut);
  const LocalTime now = clock().Now();
  EXPECT_EQ(ClockStampOf(now).str(), " 0023001");
  EXPECT_EQ(DateTextOf(now).str(), "08/03/96");
  EXPECT_NE(Log().find("timed out at  0:02 on 08/03/96"), std::string::npos);
}

// The platform may wake the wait without input (the monitor, a telnet negotiation, a
// signal): the limit still counts from the start of GetKey, not from the last wake-up.
TEST_F(InputTest, WakeUpsWithoutInputDoNotMoveTheLimit) {
  const std::int64_t start = clock().ElapsedMs();
  for (const std::int64_t at : {1000, 60000, 180000, 239990, 240000}) platform_.WakeAfter(at);
  const int idles = platform_.idle_count();
  EXPECT_EQ(RunCall(g(), [&] { GetKey(g().term, true); }), LineEnd::kTimeOut);
  EXPECT_EQ(clock().ElapsedMs() - start, 240010);
  EXPECT_EQ(platform_.idle_count() - idles, 6);
}

// A hang-up ends the wait when it comes, not at the limit.
TEST_F(InputTest, HangUpDuringTheWaitEndsItThen) {
  const std::int64_t start = clock().ElapsedMs();
  caller().DropCarrierAfter(90000);
  EXPECT_EQ(RunCall(g(), [&] { GetKey(g().term, true); }), LineEnd::kCarrierLoss);
  EXPECT_EQ(clock().ElapsedMs() - start, 90000);
  EXPECT_NE(Log().find("dropped carrier"), std::string::npos);
}

// The line can go while the door writes out what it has to say before a wait (the caller's
// side fails or stops reading): every kind of wait then ends at once, the chat's too, which
// has no deadline to fall back on.
TEST(LostLineTest, ALineLostByTheWaitsOwnFlushEndsItAtOnce) {
  struct Case {
    const char* name;
    std::function<void(Game&)> wait;
  };
  const Case cases[] = {
      {"a prompt", [](Game& g) { ReadLine(g.term, 10); }},
      {"the sysop chat", [](Game& g) { SysopChat(g.term); }},
      {"the title's pause", [](Game& g) { TitleScreen(g); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempGameDir dir;
    testing::FakePlatform platform;
    const auto game = testing::MakeGame(platform, {.remote = true});
    platform.caller().DropCarrierOnFlush();
    const std::int64_t start = platform.fake_clock().ElapsedMs();
    EXPECT_EQ(RunCall(*game, [&] { c.wait(*game); }), LineEnd::kCarrierLoss);
    EXPECT_EQ(platform.fake_clock().ElapsedMs() - start, 0);
    EXPECT_NE(dir.ReadFile("morvek.log").value_or("").find("Jo Tester dropped carrier"),
              std::string::npos);
  }
}

TEST_F(InputTest, LocalKeyComesFirstEvenAfterCarrierLoss) {
  caller().Type("r");
  keyboard().Type("k");
  EXPECT_EQ(GetKey(g().term, true), 'k');
  EXPECT_EQ(GetKey(g().term, true), 'r');
  keyboard().Type("s");
  caller().DropCarrier();
  EXPECT_EQ(GetKey(g().term, true), 's');
  EXPECT_EQ(RunCall(g(), [&] { GetKey(g().term, true); }), LineEnd::kCarrierLoss);
  EXPECT_NE(Log().find("Jo Tester dropped carrier at 10:00 on 07/03/96"), std::string::npos);
}

TEST_F(InputTest, ALocalKeyboardThatHasEndedEndsALocalLogIn) {
  g().term.door.comm.RemoteMode = false;
  g().term.login.LocalLogin = true;
  keyboard().Type("k");
  keyboard().EndKeys();
  EXPECT_EQ(GetKey(g().term, true), 'k');
  const std::int64_t start = clock().ElapsedMs();
  EXPECT_EQ(RunCall(g(), [&] { GetKey(g().term, true); }), LineEnd::kCarrierLoss);
  EXPECT_LT(clock().ElapsedMs() - start, 1000) << "not the inactivity limit";
  EXPECT_NE(Log().find("Jo Tester dropped carrier at"), std::string::npos);

  // A caller's session is not ended by the sysop's keyboard.
  g().term.login.LocalLogin = false;
  g().term.door.comm.RemoteMode = true;
  caller().TypeAfter(1000, "r");
  EXPECT_EQ(GetKey(g().term, true), 'r');
}

// The sysop's arrows are the cursor keys whatever the handling of extended keys; any other
// extended key is unused, and its scan code is gone with it.
TEST_F(InputTest, ExtendedLocalKeys) {
  const struct {
    std::uint8_t scan;
    Key key;
  } cases[] = {{0x48, Key::kUp},     {0x50, Key::kDown},   {0x4D, Key::kRight}, {0x4B, Key::kLeft},
               {0x3B, Key::kUnused}, {0x47, Key::kUnused}, {0x2E, Key::kUnused}};
  for (const auto& c : cases) {
    for (const bool extended : {true, false}) {
      if (c.scan == 0x2E && extended) continue;  // Alt-C starts the chat
      keyboard().PressExtended(c.scan);
      keyboard().Type("z");
      EXPECT_EQ(GetKey(g().term, extended), c.key) << int{c.scan} << " " << extended;
      EXPECT_EQ(GetKey(g().term, extended), 'z') << int{c.scan};
    }
  }
}

TEST_F(InputTest, ReadLineLimitAndEditing) {
  caller().Type("abcdefghijklmnopqrstUV\r");
  EXPECT_EQ(ReadLine(g().term, 20).str(), "abcdefghijklmnopqrst");
  EXPECT_EQ(caller().TakeSent(), "abcdefghijklmnopqrst");  // the CR is not echoed

  // Backspace on an empty line prints nothing; DEL is backspace; no control byte is kept.
  caller().Type(std::string("\b\bab\bc\033\x01\xFF\x7F\x1C\x1F\x7F") + "d\r");
  EXPECT_EQ(ReadLine(g().term, 20).str(), "d");
  EXPECT_EQ(caller().TakeSent(), "ab\b \bc\b \b\b \bd");

  caller().Type("mIx3\r");
  EXPECT_EQ(ReadLineUpper(g().term, 10).str(), "MIX3");
  EXPECT_EQ(caller().TakeSent(), "MIX3");

  caller().Type("zz\r");
  EXPECT_EQ(ReadLine(g().term, 0).str(), "");

  // A NUL byte shows the line again on a new line, as the end of a sysop chat does.
  caller().Type(std::string("ab\0c\r", 5));
  EXPECT_EQ(ReadLine(g().term, 20).str(), "abc");
  EXPECT_EQ(caller().TakeSent(), "ab\r\nabc");
}

TEST_F(InputTest, ChatInsideReadLineRedrawsTheLine) {
  caller().Type("ab");
  keyboard().TypeAfter(1000, kAltC);
  keyboard().TypeAfter(2000, "hi\033");
  caller().TypeAfter(3000, "c\r");
  EXPECT_EQ(ReadLine(g().term, 20).str(), "abc");

  CallerScreen seen;
  seen.Feed(caller().sent());
  EXPECT_EQ(seen.Row(1), Text("───┤ Sam Sysop Online ├───").str());
  EXPECT_EQ(seen.Row(3), "hi");
  EXPECT_EQ(seen.Row(4), Text("───┤ Sam Sysop Offline ├───").str());
  EXPECT_EQ(seen.Row(7), "abc");
  EXPECT_EQ(seen.Foreground(1, 3), 10);  // the sysop types bright green
  EXPECT_EQ(LocalRow(screen(), 7), "abc");
  EXPECT_NE(LocalRow(screen(), 24).find("Jo Tester"), std::string::npos);
}

TEST_F(InputTest, ChatEndsOnTheSysopsEscapeOnly) {
  caller().Type("x\033y");
  keyboard().TypeAfter(500, "\033");
  SysopChat(g().term);
  const std::string sent = caller().sent();
  EXPECT_NE(sent.find("\033[1m\033[34m \bx\033y"), std::string::npos);  // caller in bright blue
  EXPECT_NE(sent.find("y\033[1m\033[32m\033\r\n"), std::string::npos);  // the sysop's ESC is sent
  EXPECT_EQ(caller().input().Pending(), 0u);
}

// DEL is backspace in the chat too; cursor keys and other sequences, the caller's or the
// sysop's, type nothing.
TEST_F(InputTest, ChatTypesNoSequences) {
  keyboard().PressExtended(0x4B);
  caller().Type("ab\x7F\033[A\033OB\033[15~c");
  keyboard().TypeAfter(500, "\033");
  SysopChat(g().term);
  CallerScreen seen;
  seen.Feed(caller().sent());
  EXPECT_EQ(seen.Row(3), "ac");
  EXPECT_EQ(LocalRow(screen(), 3), "ac\033");  // and the sysop's ESC that ended it
  EXPECT_EQ(caller().input().Pending(), 0u);
}

TEST_F(InputTest, ChatCarrierLoss) {
  caller().TypeAfter(500, "x");
  caller().HangUpWhenDone();
  EXPECT_EQ(RunCall(g(), [&] { SysopChat(g().term); }), LineEnd::kCarrierLoss);
  EXPECT_NE(Log().find("dropped carrier"), std::string::npos);
}

// The chat has no inactivity limit: it sleeps until someone types, however long that is.
TEST_F(InputTest, ChatWaitsWithoutALimit) {
  platform_.AllowLongWaits(10 * 60 * 1000);
  caller().TypeAfter(5 * 60 * 1000, "x");
  keyboard().TypeAfter(6 * 60 * 1000, "\033");
  const int idles = platform_.idle_count();
  SysopChat(g().term);
  EXPECT_EQ(platform_.idle_count() - idles, 2);
  EXPECT_EQ(Log(), "");
  CallerScreen seen;
  seen.Feed(caller().sent());
  EXPECT_TRUE(seen.Shows("x"));
}

TEST_F(InputTest, ChatWordWrap) {
  const struct {
    std::string typed;
    std::string row3, row4;
  } cases[] = {
      {std::string(60, 'x') + " " + std::string(16, 'y') + "z", std::string(60, 'x'),
       std::string(16, 'y') + "z"},
      {std::string(77, 'x') + "z", std::string(77, 'x'), "z"},
      {std::string(50, 'x') + " " + std::string(26, 'y') + "z",  // space too far back
       std::string(50, 'x') + " " + std::string(26, 'y'), "z"},
  };
  for (const auto& c : cases) {
    caller().TakeSent();
    keyboard().Type(c.typed + "\033");
    SysopChat(g().term);
    CallerScreen seen;
    seen.Feed(caller().sent());
    EXPECT_EQ(seen.Row(3), c.row3);
    EXPECT_EQ(seen.Row(4).substr(0, c.row4.size()), c.row4);
    EXPECT_EQ(LocalRow(screen(), 3), c.row3);
    EXPECT_EQ(LocalRow(screen(), 4).substr(0, c.row4.size()), c.row4);
  }
}

TEST_F(InputTest, LongChatLineKeepsWrapping) {
  std::string typed;
  for (int i = 0; i < 70; ++i) typed += "word ";  // 350 characters without a CR
  keyboard().Type(typed + "\r\033");
  SysopChat(g().term);
  CallerScreen seen;
  seen.Feed(caller().sent());
  std::string shown;
  for (int row = 3; row <= 7; ++row) {
    const std::string text = seen.Row(row);
    EXPECT_EQ(text.substr(0, 5), "word ") << row;
    EXPECT_EQ(LocalRow(screen(), row), text) << row;
    shown += text + " ";
  }
  std::size_t words = 0;
  for (std::size_t at = shown.find("word"); at != std::string::npos;
       at = shown.find("word", at + 1)) {
    ++words;
  }
  EXPECT_EQ(words, 70u);
}

TEST_F(InputTest, EveryCallerByteAtAPromptIsSafe) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    if (b != '\r') all.push_back(static_cast<char>(b));
  }
  caller().Type(all + "\r");
  const Text line = ReadLine(g().term, 255);
  for (const std::uint8_t b : line) EXPECT_TRUE(Key::OfByte(b).IsText()) << int(b);

  std::mt19937 random(7);
  std::string noise;
  for (int i = 0; i < 20000; ++i) noise.push_back(static_cast<char>(random() & 0xFF));
  caller().Type(noise);
  caller().HangUpWhenDone();
  CallerScreen seen;
  EXPECT_EQ(RunCall(g(),
                    [&] {
                      for (;;) {
                        EXPECT_LE(ReadLine(g().term, 20).size(), 20u);
                        seen.Feed(caller().TakeSent());
                      }
                    }),
            LineEnd::kCarrierLoss);
  EXPECT_NE(Log().find("dropped carrier"), std::string::npos);
}

}  // namespace
}  // namespace morvek
