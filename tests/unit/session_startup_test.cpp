// RunMorvek on the fake platform: what start-up hands to the port, and every way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/maze_record.h"
#include "db/mazes.h"
#include "db/player_record.h"
#include "play/config_record.h"
#include "session/game.h"
#include "support/caller_screen.h"
#include "support/fake_platform.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

using testing::FakePlatform;
using testing::LocalRow;
using testing::TempGameDir;

// One node's game directory (the current directory while it lives) and its fake platform.
struct Node {
  Node() {
    const auto record = EncodeConfig(testing::TestConfig());
    dir_.WriteFile("MORVEK.CFG", std::string(record.begin(), record.end()));
    dir_.WriteFile("db/mazes.db", "");
    dir_.WriteFile("db/players.db", "");
    dir_.WriteFile("ansi/title1.ans", "Title one\r\n");
    dir_.WriteFile("ansi/title2.ans", "Title two\r\n");
  }

  void WriteDropFile(const std::string& port, const std::string& speed,
                     const std::string& minutes = "60") {
    dir_.WriteFile("node/DORINFO1.DEF", "Test BBS\r\nSam\r\nSysop\r\n" + port + "\r\n" + speed +
                                            "\r\n0\r\nJOHN\r\nSMITH\r\nTown\r\n1\r\n100\r\n" +
                                            minutes + "\r\n");
  }

  bool Noticed(const std::string& part) {
    const auto& notices = platform_.fake_console().notices();
    return std::any_of(notices.begin(), notices.end(),
                       [&](const std::string& n) { return n.find(part) != std::string::npos; });
  }

  TempGameDir dir_;
  FakePlatform platform_;
};

class StartupTest : public ::testing::Test, protected Node {};

TEST(Startup, DropFileChoosesThePortAndItsSpeed) {
  const struct {
    const char* port;
    const char* speed;
    int port_number;
    std::uint32_t line_speed;
    std::uint8_t parameter_byte;
    bool remote;
  } cases[] = {
      {"COM2", "2400 BAUD,N,8,1", 1, 2400, 0xA3, true},
      {"COM0", "2400 BAUD,N,8,1", 0, 0, 0x43, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    Node run;
    run.WriteDropFile(c.port, c.speed);
    // Nobody answers: the remote caller has hung up, the local one times out.
    run.platform_.caller().HangUpWhenDone();
    const int code = RunMorvek({}, run.platform_);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(run.platform_.last_port_number(), c.port_number);
    EXPECT_TRUE(run.platform_.caller().opened());
    EXPECT_EQ(run.platform_.caller().line_speed(), c.line_speed);
    EXPECT_EQ(run.platform_.caller().parameter_byte(), c.parameter_byte);
    EXPECT_EQ(run.platform_.caller().sent().empty(), !c.remote);
    // The status bar names the drop file's speed, whatever the port was set to.
    EXPECT_NE(LocalRow(run.platform_.screen(), 24).find("JOHN SMITH @ 2400 BPS"),
              std::string::npos);
  }
}

TEST_F(StartupTest, RemoteSessionWhosePortCannotOpenEndsBeforeTheTitle) {
  WriteDropFile("COM2", "9600 BAUD,N,8,1");
  platform_.caller().SetOpens(false);
  EXPECT_EQ(RunMorvek({}, platform_), 0);
  EXPECT_TRUE(Noticed("Fossil Driver must be available for this port!"));
  EXPECT_TRUE(Noticed("Or run the game in local mode ie MORVEK /L"));
  EXPECT_EQ(platform_.caller().sent(), "");
  EXPECT_FALSE(platform_.caller().closed());
}

TEST_F(StartupTest, LocalSessionRunsWhenItsPortCannotOpen) {
  platform_.caller().SetOpens(false);
  auto& keys = platform_.fake_keyboard();
  keys.Type("Sam Sysop\r");
  keys.TypeAfter(5000, "\r");  // the title screen's ENTER
  keys.TypeAfter(6000, "Q");   // leave the main menu
  keys.TypeAfter(7000, "\r");  // the closing screen's ENTER
  EXPECT_EQ(RunMorvek({"/L"}, platform_), 0);
  EXPECT_TRUE(Noticed("Local Mode ..."));
  EXPECT_FALSE(Noticed("Fossil Driver"));
  EXPECT_EQ(platform_.caller().sent(), "");
  EXPECT_TRUE(platform_.caller().closed());
  bool closing_shown = false;
  for (int row = 1; row <= 23; ++row) {
    closing_shown |=
        LocalRow(platform_.screen(), row) == "Now returning to Home of Castle of Morvek";
  }
  EXPECT_TRUE(closing_shown);
}

// The sysop at the keyboard may take up a character by its name; a BBS caller is found by
// his own name only, even when it is another player's character name.
TEST(Startup, OnlyALocalSessionFindsACharacterByItsName) {
  const struct {
    const char* what;
    bool local;
  } cases[] = {{"local", true}, {"drop file", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Node run;
    MazeRecord maze;
    ClearPlayerMaze(maze);
    std::string mazes;
    for (int level = 1; level <= kLevelCount; ++level) {
      const auto bytes = EncodeMaze(maze);
      mazes.append(bytes.begin(), bytes.end());
    }
    run.dir_.WriteFile("db/mazes.db", mazes);
    PlayerRecord merlin;
    merlin.UserName = Text("JOHN SMITH");
    merlin.CharacterName = Text("MERLIN");
    merlin.Alive = 1;
    merlin.MazeLevel = 1;
    merlin.MazeX = 20;
    merlin.MazeY = 10;
    const auto record = EncodePlayer(merlin);
    run.dir_.WriteFile("db/players.db", std::string(record.begin(), record.end()));
    maze.Name = merlin.UserName.text();
    std::string block;
    for (int level = 1; level <= kLevelCount; ++level) {
      const auto bytes = EncodeMaze(maze);
      block.append(bytes.begin(), bytes.end());
    }
    run.dir_.WriteFile("db/playmaze.db", block);
    run.dir_.WriteFile("levels/castle.dat", std::string(10 * 21, '\0'));  // for the rankings
    // The caller (or the sysop) types the name MERLIN.
    run.dir_.WriteFile("node/DORINFO1.DEF",
                       "Test BBS\r\nSam\r\nSysop\r\nCOM0\r\n0 BAUD\r\n0\r\nMERLIN\r\n\r\n"
                       "Town\r\n1\r\n100\r\n60\r\n");
    auto& keys = run.platform_.fake_keyboard();
    if (c.local) keys.Type("MERLIN\r");
    keys.TypeAfter(5000, "\r");  // the title screen's ENTER
    keys.TypeAfter(6000, "Q");   // leave the main menu
    keys.TypeAfter(7000, "N");   // no rankings
    keys.TypeAfter(8000, "\r");  // the closing screen's ENTER
    EXPECT_EQ(RunMorvek(c.local ? std::vector<std::string>{"/L"} : std::vector<std::string>{},
                        run.platform_),
              0)
        << (run.platform_.fake_console().notices().empty()
                ? ""
                : run.platform_.fake_console().notices().back());
    // Only a character found is saved asleep on his square when the menu is left.
    const std::size_t square =
        MazeRecord::kCellsOffset + ((20 - 1) * MazeRecord::kHeight + (10 - 1)) * 2 + 1;
    EXPECT_EQ(run.dir_.ReadFile("db/mazes.db")->at(square), c.local ? 'P' : ' ');
  }
}

// The minutes of the drop file against the first write of the session (the title screen's):
// none left ends the call there, three or fewer warn there, more let it go on.
TEST(Startup, MinutesLeftDecideWhatTheFirstWriteDoes) {
  const struct {
    const char* minutes;
    bool ends, warns;
  } cases[] = {{"0", true, false}, {"1", false, true}, {"3", false, true}, {"4", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minutes);
    Node run;
    run.WriteDropFile("COM2", "2400", c.minutes);
    run.platform_.caller().TypeAfter(1, "\r");  // answers the warning
    run.platform_.caller().HangUpWhenDone();
    EXPECT_EQ(RunMorvek({}, run.platform_), 0);
    const std::string seen = testing::Plain(run.platform_.caller().sent());
    const std::size_t title = seen.find("Castle of Morvek v1.0");
    const std::size_t warning = seen.find("Warning - only a few minutes left!");
    EXPECT_EQ(title == std::string::npos, c.ends);
    EXPECT_EQ(seen.find("Sorry outta time") != std::string::npos, c.ends);
    EXPECT_EQ(warning != std::string::npos, c.warns);
    if (c.warns) {
      EXPECT_LT(warning, title) << "before anything else is written";
    }
    const std::string log = run.dir_.ReadFile("morvek.log").value_or("");
    EXPECT_EQ(log.find("JOHN SMITH timed out at ") != std::string::npos, c.ends) << log;
    EXPECT_EQ(log.find("JOHN SMITH dropped carrier at ") != std::string::npos, !c.ends) << log;
  }
}

// A carrier loss ends the run from inside the title screen; what was queued for the caller
// still goes out, and the log records the call.
TEST_F(StartupTest, CarrierLossFlushesThePortAndLogs) {
  WriteDropFile("COM1", "38400 BAUD,N,8,1");
  platform_.caller().HangUpWhenDone();
  EXPECT_EQ(RunMorvek({}, platform_), 0);
  EXPECT_FALSE(platform_.caller().sent().empty());
  EXPECT_EQ(platform_.caller().flushed(), platform_.caller().sent());
  EXPECT_FALSE(platform_.caller().closed());
  const auto log = dir_.ReadFile("morvek.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find("JOHN SMITH dropped carrier at "), std::string::npos) << *log;
}

TEST(Startup, FatalFileErrorsReportTheirNumberAndExitNonZero) {
  const struct {
    const char* name;
    bool short_config;
    const char* minutes;
  } cases[] = {{"configuration record cut short", true, "60"},
               {"drop file with a word for the minutes", false, "sixty"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Node run;
    run.WriteDropFile("COM1", "38400 BAUD,N,8,1", c.minutes);
    if (c.short_config) {
      const auto record = EncodeConfig(testing::TestConfig());
      run.dir_.WriteFile("MORVEK.CFG", std::string(record.begin(), record.end() - 1));
    }
    EXPECT_NE(RunMorvek({}, run.platform_), 0);
    EXPECT_TRUE(run.Noticed("Fatal file error "));
    bool on_screen = false;
    for (int row = 1; row <= 25; ++row) {
      on_screen |= LocalRow(run.platform_.screen(), row).find("Fatal file error ") == 0;
    }
    EXPECT_TRUE(on_screen);
    EXPECT_EQ(run.platform_.caller().sent(), "");
  }
}

// A call that stops on a file error (a damaged account file or door settings, a full
// disk) tells the caller so before his line closes; the sysop's report names the fault.
TEST(Startup, AFileErrorInACallIsToldToTheCaller) {
  const struct {
    const char* name;
    const char* accounts;
    const char* settings;
    const char* reported;
  } cases[] = {
      {"a damaged account file", "Robin\tno hash count\tmany\n", "", "account line 1 of accounts"},
      {"damaged door settings", "", "[login]\nnew_accounts_per_hour = \"many\"\n",
       "line 2 (new_accounts_per_hour"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Node run;
    run.WriteDropFile("COM1", "38400 BAUD,N,8,1");
    run.dir_.WriteFile("accounts", c.accounts);
    run.dir_.WriteFile("door.toml", c.settings);
    EXPECT_NE(RunMorvek({"--door-settings", "door.toml", "--login", "accounts"}, run.platform_), 0);
    EXPECT_TRUE(run.Noticed(c.reported)) << ::testing::PrintToString(run.platform_.fake_console().notices());
    const std::string told = "The game has stopped on an error of its files. Please tell the sysop.\r\n";
    const std::string& flushed = run.platform_.caller().flushed();
    ASSERT_GE(flushed.size(), told.size());
    EXPECT_EQ(flushed.substr(flushed.size() - told.size()), told);
  }
}

}  // namespace
}  // namespace morvek
