// The sysop's monitor end to end: nodes started as a BBS starts them (no terminal, the caller
// on pipes), a monitor attached through the node's socket, and the morvek-monitor program on
// a pseudo-terminal as the sysop runs it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "combat/monster_record.h"
#include "db/maze_record.h"
#include "db/mazes.h"
#include "e2e/harness.h"
#include "e2e/monitor_harness.h"
#include "monitor/monitor_server.h"
#include "play/config_record.h"
#include "support/caller_screen.h"
#include "support/game_fixture.h"
#include "support/records.h"

namespace morvek::e2e {
namespace {

namespace fs = std::filesystem;

using State = MonitorConnection::State;

// Handed to TestMonitor::Key as a single byte. The monitor program is sent the same key as "\033"
// through its terminal instead.
constexpr std::uint8_t kEsc = 27;
// Matched as text against what the caller receives, so it has to be spelled as the game prints it.
// The tests take its arrival as the sign that the main menu is up and reading keys.
constexpr const char* kMenuShown = "Compiled Janurary 29, 1996";
// Name and rate come out of the drop file, so a change to the caller or the baud line there has to
// be made here too.
constexpr const char* kStatusLine = "JOHN SMITH @ 38400 BPS";

// lstat looks at the name itself, so a symbolic link to a socket does not count. A path that
// cannot be examined gives false, which lets Until go on polling while the node starts up.
bool SocketExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Accepts anything under that name, even a dangling link, so EXPECT_FALSE(Exists(...)) is a
// stricter test of removal than asking whether a socket is still there.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A monitor attached to `node` once its socket is there, with the first screen received.
std::unique_ptr<TestMonitor> AttachTo(Node& node) {
  // EXPECT rather than ASSERT, because the ASSERT macros return without a value and this function
  // has to return one. After a failure the caller still gets a monitor, though perhaps an
  // unconnected one.
  EXPECT_TRUE(Until([&] { return SocketExists(node.SocketPath()); }, {&node}))
      << "no socket at " << node.SocketPath() << "\n"
      << node.errors();
  auto monitor = std::make_unique<TestMonitor>(node.SocketPath());
  EXPECT_TRUE(monitor->connected());
  // Waiting for the first frame keeps callers from reading a screen that nothing has been drawn on
  // yet.
  EXPECT_TRUE(Until([&] { return monitor->frames() > 0; }, {&node, monitor.get()}))
      << "no screen from the node; monitor state " << static_cast<int>(monitor->state());
  return monitor;
}

// Waits until the monitor shows exactly the node's own local screen, cursor included.
void ExpectSameScreen(Node& node, TestMonitor& monitor, const std::string& where) {
  // The node's report and the monitor's frame arrive separately, so the two screens may differ for
  // a moment; only a difference that outlasts the wait is a failure. The node must be started as
  // Kind::kReporting: while reports() is 0 there is no local screen to compare with, and the
  // condition stays false.
  const bool same = Until(
      [&] {
        return node.reports() > 0 && ScreenDifference(monitor.screen(), node.screen()).empty();
      },
      {&node, &monitor});
  EXPECT_TRUE(same) << where << ": " << ScreenDifference(monitor.screen(), node.screen());
}

// The status bar as the node draws it: the caller's line centred, black text on a green bar.
void ExpectStatusBar(const ScreenBuffer& screen, const std::string& where) {
  // find counts from 0 and At counts columns from 1, hence the + 1 below: a line found at index 29
  // starts in column 30.
  const std::size_t at = ScreenRow(screen, 24).find(kStatusLine);
  ASSERT_NE(at, std::string::npos) << where;
  EXPECT_EQ(screen.At(static_cast<int>(at) + 1, 24).attr, 0x20) << where;
  // The 60 is the last line of the drop file that CastleDir writes. The check is repeated on each
  // screen of the visit, so it needs the node to show the full hour throughout.
  EXPECT_NE(ScreenRow(screen, 25).find("Time : 60 mins"), std::string::npos) << where;
  for (int row = 24; row <= 25; ++row) {
    for (int col = 1; col <= ScreenBuffer::kColumns; ++col) {
      // 0x70 keeps the three background bits and drops the text colour and the top bit: 0x2F &
      // 0x70 is 0x20, so bright white on green passes as well. The ASSERT stops at the first wrong
      // cell instead of reporting the rest of the bar too.
      ASSERT_EQ(screen.At(col, row).attr & 0x70, 0x20) << where << ": " << col << "," << row;
    }
  }
}

// A game directory with a castle made by `morvek RESET`: level names and level-1 monsters
// without hit points, so that nothing on the walk needs luck.
class CastleDir {
 public:
  // The configuration and data files are written before the RESET node starts, so the reset runs
  // in a complete directory. The checks are EXPECTs because an ASSERT cannot return from a
  // constructor.
  CastleDir() {
    const auto config = EncodeConfig(testing::TestConfig());
    dir_.WriteFile("MORVEK.CFG", std::string(config.begin(), config.end()));
    dir_.WriteFile("ansi/title1.ans", "The gates of the keep stand open\r\n");
    dir_.WriteFile("ansi/title2.ans", "The gates of the keep stand open\r\n");
    dir_.WriteFile("levels/castle.dat", testing::LevelNamesFile());
    MonsterRecord shade;
    shade.Name = Text("Harmless Shade");
    std::string monsters;
    // The whole level file is filled with the same record, so whichever monster of level 1 the
    // game picks is the harmless one.
    for (int i = 0; i < kMonstersPerLevel; ++i) {
      const auto bytes = EncodeMonster(shade);
      monsters.append(bytes.begin(), bytes.end());
    }
    dir_.WriteFile("monster/LEVEL1.DAT", monsters);
    dir_.WriteFile("node/DORINFO1.DEF",
                   "Harbour Lights BBS\r\nSam\r\nSysop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n"
                   "JOHN\r\nSMITH\r\nTown\r\n1\r\n100\r\n60\r\n");
    Node reset(path(), Node::Kind::kBuilt, {"RESET"});
    reset.Type("Y");
    EXPECT_TRUE(reset.WaitForExit());
    EXPECT_EQ(reset.exit_code(), 0) << reset.errors();
  }
  std::string path() const { return dir_.path().string(); }

  // The key of a step from the store of level 1 into an empty room.
  char StepOffTheStore() const {
    // Level 1 is the first record of the file, so its first kSize bytes are enough. This must run
    // after the constructor's reset, which makes the maze.
    const std::string file = *dir_.ReadFile("db/mazes.db");
    std::array<std::uint8_t, MazeRecord::kSize> bytes{};
    std::copy_n(file.begin(), MazeRecord::kSize, bytes.begin());
    const MazeRecord level = DecodeMaze(bytes);
    struct Move {
      char key;
      int dx, dy;
    };
    // Rooms lie two squares apart with a wall square between them. For '8' the wall is looked up
    // at (kStoreX, kStoreY - 1) and the room at (kStoreX, kStoreY - 2). A step to the right is not
    // tried. OnGrid comes first in the condition so that At is not asked for a square outside the
    // maze.
    for (const Move& m : {Move{'8', 0, -1}, Move{'2', 0, 1}, Move{'4', -1, 0}}) {
      const int x = kStoreX + 2 * m.dx, y = kStoreY + 2 * m.dy;
      if (MazeRecord::OnGrid(x, y) && level.At(kStoreX + m.dx, kStoreY + m.dy).Wall == 0 &&
          level.At(x, y).Content == kEmpty) {
        return m.key;
      }
    }
    // Marks the test as failed but still returns a key, so the visit goes on and may fail again
    // further down.
    ADD_FAILURE() << "no empty room next to the store";
    return '8';
  }

 private:
  testing::TempGameDir dir_;
};

// A BBS game directory (GameDir of the e2e harness) with JOHN SMITH's drop file.
struct CallerDir {
  CallerDir() { dir.WriteDropFile(CallerDropFile()); }
  GameDir dir;
};

TEST(MonitorE2E, FollowsEveryScreenOfAVisitStatusBarIncluded) {
  CastleDir castle;
  // A step, and the two Enters that a fight with a harmless monster would take (without
  // one, the level ignores them); then the quit.
  const std::string step_and_quit = std::string(1, castle.StepOffTheStore()) + "\r\rq";
  // The reporting kind is needed because ExpectSameScreen compares the monitor with the node's own
  // account of its screen.
  Node node(castle.path(), Node::Kind::kReporting);
  auto monitor = AttachTo(node);
  // Each screen of a first visit: what the caller waits for, and what he types then.
  struct Screen {
    const char* name;
    const char* shown;
    const char* keys;
  };
  // The rows are played strictly in order, each one's keys leading to the next one's text. The
  // level prompt row points into step_and_quit, so that string has to outlive the table.
  const Screen screens[] = {
      {"title", "ENTER", "\r"},
      {"main menu", kMenuShown, "p"},
      {"character name", "Character Name", "merlin\r"},
      {"name check", "is that you who enters?", "\r"},
      {"class", "impress the babes.", "m"},
      {"news", "ENTER", "\r"},
      {"level screen", "What is thy wish, master : ", "o"},
      {"others menu", "OTHERS", "i"},
      {"character status", "ENTER", "\r"},
      {"others menu again", "OTHERS", "g"},
      {"game stats", "ENTER", "\r"},
      {"others menu, leaving", "OTHERS", "q"},
      {"level screen again", "What is thy wish, master : ", "q"},
      {"no sleeping on the store", "please move off!", "\r"},
      {"level prompt", "What is thy wish, master : ", step_and_quit.c_str()},
      {"quit question", "Are you sure", "y"},
      {"rankings question", "Player Rankings (Y/n) :", "n"},
      {"closing screen", "Now returning to", "\r"},
  };
  for (const Screen& s : screens) {
    // A screen that never comes ends the test here, since the keys of the later rows would then go
    // to the wrong prompt.
    ASSERT_TRUE(node.WaitForCaller(s.shown, {monitor.get()}))
        << s.name << ": the caller never saw \"" << s.shown << "\"\n"
        << node.SinceMark().substr(0, 2000) << "\n"
        << node.errors();
    // Compared before the keys are typed, while the node waits for input and its screen stands
    // still.
    ExpectSameScreen(node, *monitor, s.name);
    ExpectStatusBar(monitor->screen(), s.name);
    node.Type(s.keys);
  }
  ASSERT_TRUE(node.WaitForExit({monitor.get()}));
  EXPECT_EQ(node.exit_code(), 0) << node.errors();
  // The node's exit and the monitor's learning of it are separate events. Once the state has left
  // kAttached the last screen can be compared directly, without polling.
  ASSERT_TRUE(Until([&] { return monitor->state() != State::kAttached; }, {monitor.get()}));
  EXPECT_EQ(monitor->state(), State::kEnded);
  EXPECT_EQ(ScreenDifference(monitor->screen(), node.screen()), "") << "the last screen";
  EXPECT_FALSE(Exists(node.SocketPath()));
}

TEST(MonitorE2E, SysopChatsThroughTheMonitorProgramAndDetaches) {
  CallerDir bbs;
  Node node(bbs.dir.path());
  ASSERT_TRUE(node.WaitForCaller("ENTER")) << node.errors();
  node.Type("\r");
  ASSERT_TRUE(node.WaitForCaller(kMenuShown));
  // Given the game directory, the program finds the node's socket itself.
  MonitorProgram sysop({bbs.dir.path()});
  // The caller's line alone could belong to an earlier screen, so the menu's own text is awaited
  // as well before the chat is started.
  ASSERT_TRUE(
      Until([&] { return sysop.Shows("STORYLINE") && sysop.Shows(kStatusLine); }, {&node, &sysop}))
      << sysop.output();

  sysop.Type("\033c");  // Alt-C, as a terminal sends it
  ASSERT_TRUE(node.WaitForCaller("Sam Sysop Online", {&sysop}));
  ASSERT_TRUE(Until([&] { return sysop.Shows("Sam Sysop Online"); }, {&node, &sysop}));
  sysop.Type("Hello caller");
  ASSERT_TRUE(node.WaitForCaller("Hello caller", {&sysop})) << "the sysop's words reach him";
  node.Type("hi sysop");
  // No space between the two texts: both sides type at the same cursor, so the caller's words
  // carry straight on from the sysop's.
  EXPECT_TRUE(Until([&] { return sysop.Shows("Hello callerhi sysop"); }, {&node, &sysop}))
      << "the caller's words reach the monitor";

  // Nothing more is typed until the chat is seen to end, because an ESC with a letter close behind
  // it looks like an Alt key, as in the Alt-C above.
  sysop.Type("\033");  // ESC alone ends the chat
  ASSERT_TRUE(node.WaitForCaller("Sam Sysop Offline", {&sysop}));
  ASSERT_TRUE(node.WaitForCaller(kMenuShown, {&sysop})) << "the menu is drawn again";
  // The caller's whole stream is replayed on a fresh screen. "Online" is certainly among the bytes
  // received, so only the replay can show that the menu has wiped the chat away.
  testing::CallerScreen seen;
  seen.FeedReceived(node.caller());
  EXPECT_TRUE(seen.Shows("STORYLINE"));
  EXPECT_FALSE(seen.Shows("Online"));
  // The sysop's terminal catches up separately from the caller's stream, so it is polled for the
  // same result.
  EXPECT_TRUE(
      Until([&] { return sysop.Shows("STORYLINE") && !sysop.Shows("Offline"); }, {&node, &sysop}));

  sysop.Type("\x1d");  // Ctrl-]
  ASSERT_TRUE(sysop.WaitForExit({&node}));
  EXPECT_EQ(sysop.exit_code(), 0);
  EXPECT_NE(sysop.output().find("Detached from"), std::string::npos);
  EXPECT_EQ(node.caller().find('\x1d'), std::string::npos) << "the detach key is never passed";

  // The node runs on without its monitor.
  EXPECT_FALSE(node.exited());
  // Being answered after the detach shows more than a process that has not exited: the node still
  // reads its caller and reaches the closing screen.
  node.Type("q");
  ASSERT_TRUE(node.WaitForCaller("Now returning to"));
  node.Type("\r");
  ASSERT_TRUE(node.WaitForExit());
  EXPECT_EQ(node.exit_code(), 0) << node.errors();
}

TEST(MonitorE2E, DetachAndReattachInTheMiddleOfAChat) {
  CallerDir bbs;
  Node node(bbs.dir.path(), Node::Kind::kReporting);
  auto first = AttachTo(node);
  ASSERT_TRUE(node.WaitForCaller("ENTER", {first.get()}));
  node.Type("\r");
  ASSERT_TRUE(node.WaitForCaller(kMenuShown, {first.get()}));
  // The chat is opened by the first monitor and ended by the second one's ESC, so the node has to
  // keep it going independently of any one connection.
  first->AltC();
  first->Type("half a li");
  ASSERT_TRUE(node.WaitForCaller("half a li", {first.get()}));
  first->Close();

  // While nobody watches, the caller answers; then the sysop comes back.
  node.Type("caller here");
  // No monitor is attached during this wait, so these words can reach the second one only through
  // the screen the node sends on attaching.
  ASSERT_TRUE(node.WaitForCaller("caller here"));
  auto second = AttachTo(node);
  ExpectSameScreen(node, *second, "reattached mid-chat");
  // Row 3 must hold both the words typed before the detach and those typed while nobody watched.
  // The two are searched for separately, so nothing is claimed about the text between them.
  EXPECT_NE(ScreenRow(second->screen(), 3).find("half a li"), std::string::npos)
      << ScreenRow(second->screen(), 3);
  EXPECT_NE(ScreenRow(second->screen(), 3).find("caller here"), std::string::npos);

  second->Type("ne");
  second->Key(kEsc);
  ASSERT_TRUE(node.WaitForCaller("Offline", {second.get()}));
  ASSERT_TRUE(node.WaitForCaller(kMenuShown, {second.get()}));
  ExpectSameScreen(node, *second, "menu after the chat");
  node.Type("q");
  ASSERT_TRUE(node.WaitForCaller("Now returning to", {second.get()}));
  node.Type("\r");
  ASSERT_TRUE(node.WaitForExit({second.get()}));
  EXPECT_EQ(node.exit_code(), 0);
}

TEST(MonitorE2E, ASecondMonitorIsRefusedAndAKilledOneLeavesTheNodeAlone) {
  CallerDir bbs;
  Node node(bbs.dir.path());
  // The program is given the socket's path below, so the socket has to be there before it starts.
  ASSERT_TRUE(Until([&] { return SocketExists(node.SocketPath()); }, {&node}));
  MonitorProgram sysop({node.SocketPath()});
  // The status line proves that the first monitor is attached; only then is the next one certain
  // to be the second.
  ASSERT_TRUE(Until([&] { return sysop.Shows(kStatusLine); }, {&node, &sysop}));

  std::string said;
  // A refusal is exit code 1 together with the server's busy text, which tells it apart from other
  // failures that also exit with 1.
  EXPECT_EQ(RunMonitorPlainly({node.SocketPath()}, &said), 1);
  EXPECT_NE(said.find(MonitorServer::kBusyText), std::string::npos) << said;
  EXPECT_TRUE(Until([&] { return sysop.Shows(kStatusLine); }, {&node, &sysop}))
      << "the first monitor stays";

  // A killed program cannot say goodbye, so the node has to notice by itself that the connection
  // is gone, and carry on with its caller.
  sysop.Kill();
  ASSERT_TRUE(sysop.WaitForExit({&node}));
  ASSERT_TRUE(node.WaitForCaller("ENTER"));
  node.Type("\r");
  ASSERT_TRUE(node.WaitForCaller(kMenuShown));
  // The node has let the killed monitor go: the next one is taken, not refused.
  auto next = AttachTo(node);
  EXPECT_EQ(next->state(), State::kAttached) << next->refusal();
  // The first frame after attaching is not relied on to hold the finished menu, so row 21 is
  // polled for the menu's line.
  EXPECT_TRUE(
      Until([&] { return ScreenRow(next->screen(), 21).find("Compiled") != std::string::npos; },
            {&node, next.get()}))
      << ScreenRow(next->screen(), 21);
  node.Type("q");
  ASSERT_TRUE(node.WaitForCaller("Now returning to", {next.get()}));
  node.Type("\r");
  ASSERT_TRUE(node.WaitForExit({next.get()}));
  EXPECT_EQ(node.exit_code(), 0);
}

TEST(MonitorE2E, TheSocketIsTheOwnersAloneAndGoesOnEveryEnd) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas capture nothing and get what they need as
    // arguments. An ASSERT inside one returns from that lambda only; the checks on the case still
    // run afterwards.
    void (*end)(GameDir& dir, Node& node);
    int exit_code;            // -1: ended by a signal
    // Null where no last screen is checked, as for the crash.
    const char* last_screen;  // what the monitor's last frame shows
  };
  const Case cases[] = {
      {"the caller quits",
       [](GameDir&, Node& node) {
         node.Type("\r");
         ASSERT_TRUE(node.WaitForCaller(kMenuShown));
         node.Type("q");
         ASSERT_TRUE(node.WaitForCaller("Now returning to"));
         node.Type("\r");
       },
       0, "Now returning to"},
      {"the caller hangs up", [](GameDir&, Node& node) { kill(node.pid(), SIGHUP); }, 0,
       "TERMINATED CALL"},
      {"the line closes", [](GameDir&, Node& node) { node.CloseInput(); }, 0, "TERMINATED CALL"},
      {"a fatal file error",
       [](GameDir& dir, Node& node) {
         // The database is removed while the node waits at the title, and the Enter then sends it
         // on into the missing file.
         dir.Remove("DB/players.db");
         node.Type("\r");
       },
       1, "Fatal file error"},
      {"a crash", [](GameDir&, Node& node) { kill(node.pid(), SIGABRT); }, -1, nullptr},
  };
  // All nodes at once: each sits out the title pause of its own.
  struct Run {
    // Members are destroyed in reverse order: the monitor first, then the node, and last the
    // directory the node runs in.
    CallerDir bbs;
    std::unique_ptr<Node> node;
    std::unique_ptr<TestMonitor> monitor;
  };
  std::vector<std::unique_ptr<Run>> runs;
  // Starting, attaching, ending and checking are separate loops so that the nodes run side by
  // side. One loop per case would add up their waiting times.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    runs.push_back(std::make_unique<Run>());
    runs.back()->node = std::make_unique<Node>(runs.back()->bbs.dir.path());
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    Run& run = *runs[i];
    run.monitor = AttachTo(*run.node);
    struct stat st;
    // An ASSERT, because st is left unfilled if lstat fails and the two checks below read it.
    ASSERT_EQ(lstat(run.node->SocketPath().c_str(), &st), 0);
    // 07777 keeps the setuid, setgid and sticky bits along with the permissions, so exactly read
    // and write for the owner is accepted and nothing besides.
    EXPECT_EQ(st.st_mode & 07777, 0600);
    EXPECT_EQ(st.st_uid, geteuid());
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    Run& run = *runs[i];
    // Bringing a node to its title prompt first gives each ending the same starting point, which
    // the cases that begin by typing Enter rely on.
    ASSERT_TRUE(run.node->WaitForCaller("ENTER", {run.monitor.get()}));
    cases[i].end(run.bbs.dir, *run.node);
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    Node& node = *runs[i]->node;
    TestMonitor& monitor = *runs[i]->monitor;
    ASSERT_TRUE(node.WaitForExit({&monitor})) << node.errors();
    EXPECT_EQ(node.exit_code(), c.exit_code) << node.errors();
    // Holds for the crash as well: SIGABRT can be caught, so the node can still remove its socket.
    // SIGKILL, in the next test, leaves no such chance.
    EXPECT_FALSE(Exists(node.SocketPath()));
    ASSERT_TRUE(Until([&] { return monitor.state() != State::kAttached; }, {&monitor}));
    if (c.last_screen != nullptr) {
      bool shown = false;
      // The closing texts stand on different rows, so the screen is searched from top to bottom.
      for (int row = 1; row <= 25; ++row) {
        shown = shown || ScreenRow(monitor.screen(), row).find(c.last_screen) != std::string::npos;
      }
      EXPECT_TRUE(shown) << "the monitor's last screen lacks " << c.last_screen;
    }
  }
}

TEST(MonitorE2E, AStaleSocketNeitherStopsTheNextNodeNorShowsAsRunning) {
  CallerDir bbs;
  std::string stale;
  {
    // The inner block ends the first node's object before the next node starts in the same
    // directory; only the path is carried out of it.
    Node killed(bbs.dir.path());
    ASSERT_TRUE(Until([&] { return SocketExists(killed.SocketPath()); }, {&killed}));
    stale = killed.SocketPath();
    kill(killed.pid(), SIGKILL);
    ASSERT_TRUE(killed.WaitForExit());
  }
  ASSERT_TRUE(SocketExists(stale)) << "SIGKILL leaves it behind";
  std::string said;
  // The leftover is tried both ways: given the directory, the program must not count it as a node,
  // and given the socket itself, it must say that nobody answers there. Both exit with 1, so the
  // texts tell them apart.
  EXPECT_EQ(RunMonitorPlainly({bbs.dir.path()}, &said), 1);
  EXPECT_NE(said.find("No running node"), std::string::npos) << said;
  EXPECT_EQ(RunMonitorPlainly({stale}, &said), 1);
  EXPECT_NE(said.find("No node is running"), std::string::npos) << said;

  Node next(bbs.dir.path());
  auto monitor = AttachTo(next);
  ASSERT_TRUE(next.WaitForCaller("ENTER", {monitor.get()})) << next.errors();
  // The next node's own socket is in place at this moment, so the check also needs the two nodes
  // to use different socket names.
  EXPECT_FALSE(Exists(stale)) << "the next node clears it away";
  next.CloseInput();
  ASSERT_TRUE(next.WaitForExit({monitor.get()}));
}

// A game directory at `path` for a caller named `first` SMITH.
void MakeGameDirAt(const fs::path& path, const std::string& first) {
  for (const char* sub : {"DB", "ANSI", "NODE1"}) fs::create_directories(path / sub);
  ConfigRecord config = DefaultConfig();
  // The configuration holds paths in DOS form, with backslashes, while the directories above are
  // made with the host's separators. The names must agree for the node to find its files.
  config.DropfilePath = Text("NODE1\\");
  config.DatabasePath = Text("DB\\");
  config.AnsiPath = Text("ANSI\\");
  // One title screen, matching the single title1.ans written below.
  config.TitleScreenCount = 1;
  const auto bytes = EncodeConfig(config);
  // A lambda returning nothing, as ASSERT_NE requires. A file that cannot be opened ends only that
  // call, and the remaining files are still written.
  const auto write = [&](const char* name, const std::string& text) {
    std::FILE* f = std::fopen((path / name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  };
  write("MORVEK.CFG", std::string(bytes.begin(), bytes.end()));
  // Both databases exist but are empty, which is enough here because these callers go no further
  // than the title screen.
  write("DB/mazes.db", "");
  write("DB/players.db", "");
  write("ANSI/title1.ans", "Welcome\r\n");
  std::string drop;
  for (const std::string& line : CallerDropFile(first)) drop += line + "\r\n";
  write("NODE1/DORINFO1.DEF", drop);
}

TEST(MonitorE2E, ListsTheNodesUnderAParentDirectory) {
  std::string pattern = (fs::temp_directory_path() / "morvek-nodes-XXXXXX").string();
  // mkdtemp replaces the X's inside the string itself, so pattern has to be writable, and parent
  // may be built from it only after the call.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path parent = pattern;
  MakeGameDirAt(parent / "node1", "JOHN");
  MakeGameDirAt(parent / "node2", "MARY");
  MakeGameDirAt(parent / "node3", "IDLE");  // no node runs here
  // node2 is laid out as morvek-install does: its node's own files in run/.
  fs::create_directories(parent / "node2/run");
  {
    Node one((parent / "node1").string());
    Node two((parent / "node2").string());
    ASSERT_TRUE(one.WaitForCaller("ENTER", {&two}));
    ASSERT_TRUE(two.WaitForCaller("ENTER", {&one}));
    std::string said;
    // Given the parent, the program lists the nodes and returns 0 without attaching to one,
    // although two are running.
    EXPECT_EQ(RunMonitorPlainly({parent.string()}, &said), 0);
    EXPECT_NE(said.find("node1/" + fs::path(one.SocketPath()).filename().string()),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("node2/run/" + fs::path(two.SocketPath()).filename().string()),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("JOHN SMITH @ 38400 BPS"), std::string::npos) << said;
    EXPECT_NE(said.find("MARY SMITH @ 38400 BPS"), std::string::npos) << said;
    // node3 has a complete game directory but no running node, so being set up is not enough to be
    // listed.
    EXPECT_EQ(said.find("node3"), std::string::npos) << said;

    // A node's own directory attaches at once.
    MonitorProgram sysop({(parent / "node2").string()});
    EXPECT_TRUE(Until([&] { return sysop.Shows("MARY SMITH @ 38400 BPS"); }, {&one, &two, &sysop}));
    // The node ends under the monitor, which says so and leaves its last screen readable.
    two.CloseInput();
    EXPECT_TRUE(sysop.WaitForExit({&one, &two}));
    EXPECT_EQ(sysop.exit_code(), 0);
    const std::size_t ended = sysop.output().find("has ended.");
    EXPECT_NE(ended, std::string::npos) << sysop.output();
    // rfind searches backwards from the closing message, so the last screen must have been written
    // before it. Finding the text only after the message would not pass.
    EXPECT_NE(sysop.output().rfind("TERMINATED CALL", ended), std::string::npos);
    one.CloseInput();
    EXPECT_TRUE(one.WaitForExit({&two}));
    EXPECT_TRUE(two.WaitForExit());
  }
  std::error_code ignored;
  // The error_code form does not throw on a file system error, so a failed clean-up cannot fail
  // the test. The block above has ended by now, so the nodes' objects are gone before their
  // directories.
  fs::remove_all(parent, ignored);
}

}  // namespace
}  // namespace morvek::e2e
