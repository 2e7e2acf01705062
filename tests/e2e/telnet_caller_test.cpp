// A telnet caller on a TCP connection, with no BBS in front (`morvek --telnet --login`): a
// caller who hangs up anywhere frees the node at once, and what a hostile client sends (a
// compressed stream, a flood of keys, answers it never reads) costs the node little and ends
// with the call.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e/socket_caller.h"
#include "support/compressed.h"

namespace morvek::e2e {
namespace {

const std::vector<std::string> kTelnetLogIn = {"--telnet", "--login", "accounts"};
const std::string kMenu = "Compiled Janurary 29, 1996";
const std::string kLevelPrompt = "What is thy wish, master : ";
// How long a node may take to notice a hang-up and save: a few seconds, where a wait that
// sleeps on would hold it for minutes.
constexpr int kFreedWithinMs = 5000;

// Memory a call may take on beyond what it held at its first prompt. Under AddressSanitizer
// the figure is its allocator's (freed memory is held back to catch late uses), not the
// door's, and is not looked at.
constexpr long kMemoryGrowthKb = 8 * 1024;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasured = false;
#elif defined(__has_feature)
constexpr bool kMemoryMeasured = !__has_feature(address_sanitizer);
#else
constexpr bool kMemoryMeasured = true;
#endif

// What a new caller waits for and types, from the log-in to the level prompt: his account,
// the title, the main menu, a new character, the news.
const std::vector<std::pair<std::string, std::string>> kWayIn = {
    {"Name: ", "Robin Hood\r"},
    {"New password: ", "sherwood\r"},
    {"The same again: ", "sherwood\r"},
    {"ENTER", "\r"},
    {kMenu, "p"},
    {"Character Name", "merlin\r"},
    {"is that you who enters?", "\r"},
    {"impress the babes.", "m"},
    {"ENTER", "\r"},
};

// A castle made by reset mode, with level names and monsters, and an empty account file.
class TelnetCallerTest : public ::testing::Test {
 protected:
  TelnetCallerTest() {
    WriteHarmlessCastle(dir_);
    const RunResult reset = RunMorvekIn(dir_, {"RESET"}, {Send("", "Y")});
    EXPECT_EQ(reset.exit_code, 0) << reset.errors;
    dir_.Write("accounts", "");
    dir_.WriteDropFile(CallerDropFile());
  }

  // A new caller makes his account and takes the first `steps` of the way into the castle.
  static void WalkIn(SocketCaller& caller, std::size_t steps) {
    for (std::size_t i = 0; i < steps; ++i) {
      ASSERT_TRUE(caller.WaitFor(kWayIn[i].first)) << kWayIn[i].first << "\n" << caller.received();
      ASSERT_TRUE(caller.Send(kWayIn[i].second));
    }
  }

  std::string Log() const { return dir_.Read("MORVEK.LOG").value_or(""); }

  GameDir dir_;
};

// A caller who types a key and hangs up at once. The door reads the key and then the end
// of the line; the wait for his next key must end there, not at the inactivity limit.
TEST_F(TelnetCallerTest, AKeyAndAHangUpFreeTheNodeAtOnce) {
  struct Stop {
    const char* name;
    std::size_t steps;  // of kWayIn, before the prompt
    std::string prompt;
    std::string key;
  };
  const Stop stops[] = {
      {"the name prompt", 0, "Name: ", "R"},
      {"the password prompt", 1, "New password: ", "s"},
      {"the main menu", 4, kMenu, "z"},
      {"the level prompt", kWayIn.size(), kLevelPrompt, "R"},
  };
  for (const Stop& s : stops) {
    SCOPED_TRACE(s.name);
    dir_.Write("accounts", "");
    dir_.Remove("MORVEK.LOG");
    SocketCaller caller(dir_, kTelnetLogIn);
    WalkIn(caller, s.steps);
    ASSERT_TRUE(caller.WaitFor(s.prompt)) << caller.received();
    ASSERT_TRUE(caller.Send(s.key));
    caller.HangUp();
    ASSERT_TRUE(caller.Ended(kFreedWithinMs)) << "the node stayed taken";
    EXPECT_EQ(caller.exit_code(), 0) << caller.Errors();
    EXPECT_NE(Log().find("dropped carrier"), std::string::npos) << Log();
  }
}

// A client that asks and asks (each refused option earns an answer) and reads none of the
// answers, then hangs up: the door's write is stuck when the line goes, and the node is free
// at once.
TEST_F(TelnetCallerTest, AHangUpDuringAStuckWriteFreesTheNodeAtOnce) {
  SocketCaller caller(dir_, kTelnetLogIn);
  ASSERT_TRUE(caller.WaitFor("Name: "));
  std::string asks;
  while (asks.size() < 32 * 1024 * 1024) asks += "\xFF\xFB\x63";  // IAC WILL 99
  const std::size_t taken = caller.SendWithoutReading(asks, 500, 10000);
  ASSERT_LT(taken, asks.size()) << "the door's answers never filled the line";
  caller.CloseUnread();
  ASSERT_TRUE(caller.Ended(kFreedWithinMs)) << "the node stayed taken";
  EXPECT_EQ(caller.exit_code(), 0) << caller.Errors();
  EXPECT_NE(Log().find("dropped carrier"), std::string::npos) << Log();
}

// IAC SB COMPRESS2 IAC SE and a stream that would inflate to 32 MB of keys: the call ends
// there, and nothing of the stream is inflated.
TEST_F(TelnetCallerTest, ACompressedStreamEndsTheCall) {
  SocketCaller caller(dir_, kTelnetLogIn);
  ASSERT_TRUE(caller.WaitFor("Name: "));
  const long before_kb = caller.PeakKb();
  const std::string stream = testing::Deflated(std::string(32 * 1024 * 1024, 'a') + "\r");
  caller.Send("\xFF\xFA\x56\xFF\xF0" + stream);  // the door may end the call before it is all in
  ASSERT_TRUE(caller.Ended(kFreedWithinMs)) << "the door went on reading";
  EXPECT_EQ(caller.exit_code(), 0) << caller.Errors();
  EXPECT_EQ(caller.received().find("aaaa"), std::string::npos) << "the stream was inflated";
  EXPECT_LT(caller.CpuSeconds(), 2.0);
  if (kMemoryMeasured) {
    EXPECT_LT(caller.PeakKb() - before_kb, kMemoryGrowthKb);
  }
  EXPECT_NE(Log().find("dropped carrier"), std::string::npos) << Log();
}

// 8 MB typed at the name prompt, far past what the line takes: the door reads and drops it
// at little cost a key, keeps the name's first characters, and is free on the hang-up.
TEST_F(TelnetCallerTest, AFloodOfKeysCostsLittleAndEndsWithTheCall) {
  SocketCaller caller(dir_, kTelnetLogIn);
  ASSERT_TRUE(caller.WaitFor("Name: "));
  const long before_kb = caller.PeakKb();
  const double before_cpu = caller.CpuSeconds();
  constexpr std::size_t kFlood = 8 * 1024 * 1024;
  ASSERT_TRUE(caller.Send("Robin" + std::string(kFlood, 'x') + "\r", 60000));
  ASSERT_TRUE(caller.WaitFor("A name has at most 35 characters.")) << "the flood's end was read";
  EXPECT_NE(caller.received().find("Robinxxxxx"), std::string::npos) << "the first keys count";
  const double cpu = caller.CpuSeconds() - before_cpu;
  const long grown_kb = caller.PeakKb() - before_kb;
  caller.HangUp();
  ASSERT_TRUE(caller.Ended(kFreedWithinMs)) << "the node stayed taken";
  EXPECT_EQ(caller.exit_code(), 0) << caller.Errors();
  // The door once spent 2 s of processor time a megabyte on a flood, a core for as long as
  // the flood lasted; it now spends some 30 ms (130 ms under the sanitizers).
  EXPECT_LT(cpu, 0.5 * kFlood / (1024 * 1024)) << cpu << " s of processor time";
  if (kMemoryMeasured) {
    EXPECT_LT(grown_kb, kMemoryGrowthKb);
  }
}

}  // namespace
}  // namespace morvek::e2e
