// The install command and the door starter, run as a sysop runs them: morvek-install lays out
// a game directory from this build tree, then a caller plays it the way a BBS starts a door
// (the built program on pipes, no terminal), from the directory itself or from a node.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "db/maze_record.h"
#include "db/player_record.h"
#include "session/config.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kScripts = fs::path(MORVEK_SOURCE_DIR) / "scripts";
const fs::path kBuild = MORVEK_BUILD_DIR;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct ScriptResult {
  int exit_code = -1;
  std::string output;  // standard output and standard error together
};

// Runs a script of scripts/ with `args`, its input from /dev/null.
ScriptResult RunScript(const std::string& script, const std::vector<std::string>& args,
                       const fs::path& work_dir) {
  std::string command = "cd " + Quote(work_dir) + " && " + Quote(kScripts / script);
  for (const std::string& a : args) command += " " + Quote(a);
  const fs::path output = work_dir / "script-output.txt";
  command += " </dev/null >" + Quote(output) + " 2>&1";
  const int status = std::system(command.c_str());
  ScriptResult result;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.output = ReadAll(output);
  fs::remove(output);
  return result;
}

ScriptResult Install(const fs::path& game, std::vector<std::string> args = {}) {
  args.insert(args.begin(), {"--from", kBuild.string()});
  args.push_back(game.string());
  return RunScript("morvek-install", args, game.parent_path());
}

ConfigRecord ConfigIn(const fs::path& dir) {
  const std::string bytes = ReadAll(dir / "morvek.cfg");
  EXPECT_EQ(bytes.size(), ConfigRecord::kSize) << dir;
  std::array<std::uint8_t, ConfigRecord::kSize> record{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), record.size()), record.begin());
  return DecodeConfig(record);
}

// One exchange with the game: wait until the caller has been sent `wait_for` (after what
// the earlier steps saw), then type `keys`.
struct Step {
  std::string wait_for;
  std::string keys;
};

// Ends the caller's side of the channel: closes `to_game`, or shuts down the sending half
// when one socket carries both directions.
void HangUp(int& to_game, int from_game) {
  if (to_game < 0) return;
  if (to_game == from_game) {
    shutdown(to_game, SHUT_WR);
  } else {
    close(to_game);
  }
  to_game = -1;
}

// Plays `steps` over a caller's channel (`to_game`, `from_game`); after the last step the
// caller hangs up, and everything the game still sends is read until it closes the channel
// or `timeout` passes. Returns whether every step was seen; `seen` gets every byte sent.
bool Converse(int& to_game, int from_game, const std::vector<Step>& steps, std::string& seen,
              std::chrono::seconds timeout = std::chrono::seconds(20)) {
  fcntl(from_game, F_SETFL, fcntl(from_game, F_GETFL) | O_NONBLOCK);
  const auto deadline = Clock::now() + timeout;
  std::size_t next = 0;
  std::size_t from = 0;
  while (Clock::now() < deadline) {
    while (next < steps.size()) {
      const std::size_t at = seen.find(steps[next].wait_for, from);
      if (at == std::string::npos) break;
      from = at + steps[next].wait_for.size();
      const std::string& keys = steps[next++].keys;
      if (to_game >= 0 && write(to_game, keys.data(), keys.size()) < 0) HangUp(to_game, from_game);
    }
    if (next == steps.size()) HangUp(to_game, from_game);
    pollfd fd = {from_game, POLLIN, 0};
    poll(&fd, 1, 50);
    char buffer[4096];
    const ssize_t n = read(from_game, buffer, sizeof buffer);
    if (n > 0) {
      seen.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      break;
    }
  }
  HangUp(to_game, from_game);
  return next == steps.size();
}

// Waits for process `pid` to end, killing it after `limit`; false when it had to be killed.
bool EndsWithin(pid_t pid, std::chrono::seconds limit, int* status = nullptr) {
  int ignored = 0;
  if (status == nullptr) status = &ignored;
  const auto deadline = Clock::now() + limit;
  while (waitpid(pid, status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

struct Call {
  int exit_code = -1;
  bool steps_done = false;
  std::string seen;
  std::string errors;
};

// Starts `argv` in `dir` as a BBS starts a door: a session of its own without a controlling
// terminal, the caller on standard input and output. Plays `steps`, hangs up and waits for
// the program.
Call CallDoor(const fs::path& dir, const std::vector<std::string>& argv,
              const std::vector<Step>& steps) {
  signal(SIGPIPE, SIG_IGN);
  int in[2];
  int out[2];
  Call call;
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return call;
  const fs::path errors = dir / "door-errors.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(in[0], 0);
    dup2(out[1], 1);
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    signal(SIGPIPE, SIG_DFL);
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  call.steps_done = Converse(in[1], out[0], steps, call.seen);
  close(out[0]);
  int status = 0;
  if (!EndsWithin(pid, std::chrono::seconds(10), &status)) {
    ADD_FAILURE() << argv[0] << " still running after its caller left";
  }
  if (WIFEXITED(status)) call.exit_code = WEXITSTATUS(status);
  call.errors = ReadAll(errors);
  fs::remove(errors);
  return call;
}

// The way into the main menu past the title screen, and out again.
const std::vector<Step> kToMenuAndOut = {
    {"ENTER", "\r"}, {"Compiled Janurary 29, 1996", "q"}, {"Now returning to", "\r"}};

std::string Dorinfo(const std::string& first, const std::string& last) {
  return "Harbour Lights BBS\r\nSam\r\nSysop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n" + first +
         "\r\n" + last + "\r\nTown\r\n1\r\n100\r\n60\r\n";
}

class InstallTest : public ::testing::Test {
 protected:
  fs::path Game() const { return dir_.path() / "castle"; }
  testing::TempGameDir dir_;
};

TEST_F(InstallTest, FreshDirectoryIsReadyForACaller) {
  const ScriptResult install = Install(Game());
  ASSERT_EQ(install.exit_code, 0) << install.output;

  for (const char* program : {"morvek", "setup", "morvek-door", "morvek-data", "morvek-monitor"}) {
    EXPECT_EQ(access((Game() / program).c_str(), X_OK), 0) << program;
  }
  // An empty account file for callers who log in, readable by its owner only.
  ASSERT_TRUE(fs::exists(Game() / "accounts"));
  EXPECT_EQ(fs::status(Game() / "accounts").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  for (const char* file : {"ANSI/title1.ans", "LEVELS/castle.dat", "MONSTER/LEVEL0.DAT"}) {
    EXPECT_EQ(ReadAll(Game() / file), ReadAll(kBuild / "content-out" / file)) << file;
  }
  const ConfigRecord config = ConfigIn(Game());
  const std::string game_dir = fs::canonical(Game()).string() + "/";
  const std::string base = game_dir.size() > 30 ? "./" : game_dir;
  EXPECT_EQ(config.DropfilePath.view(), "./");
  EXPECT_EQ(config.LogFile.view(), "MORVEK.LOG");
  EXPECT_EQ(config.DatabasePath.view(), base + "DB/");
  EXPECT_EQ(config.AnsiPath.view(), base + "ANSI/");
  EXPECT_EQ(ReadAll(Game() / "DB/mazes.db").size(), 10 * MazeRecord::kSize);
  EXPECT_TRUE(fs::exists(Game() / "DB/players.db"));
  EXPECT_EQ(fs::file_size(Game() / "DB/players.db"), 0u);

  WriteAll(Game() / "DORINFO1.DEF", Dorinfo("JOHN", "SMITH"));
  const Call call = CallDoor(Game(), {(Game() / "morvek").string()}, kToMenuAndOut);
  EXPECT_TRUE(call.steps_done) << call.errors;
  EXPECT_EQ(call.exit_code, 0) << call.errors;
}

TEST_F(InstallTest, RunAgainKeepsThePlayersAndRenewsTheContent) {
  ASSERT_EQ(Install(Game()).exit_code, 0);
  const std::string players(2 * PlayerRecord::kSize, 'p');
  WriteAll(Game() / "DB/players.db", players);
  WriteAll(Game() / "DB/mail0001.db", "KEEP\r\n");
  WriteAll(Game() / "ANSI/title1.ans", "an old screen");
  const std::string config = ReadAll(Game() / "morvek.cfg");
  const std::string mazes = ReadAll(Game() / "DB/mazes.db");

  const ScriptResult again = Install(Game());
  ASSERT_EQ(again.exit_code, 0) << again.output;
  EXPECT_EQ(ReadAll(Game() / "DB/players.db"), players);
  EXPECT_EQ(ReadAll(Game() / "DB/mazes.db"), mazes);
  EXPECT_TRUE(fs::exists(Game() / "DB/mail0001.db"));
  EXPECT_EQ(ReadAll(Game() / "morvek.cfg"), config);
  EXPECT_EQ(ReadAll(Game() / "ANSI/title1.ans"), ReadAll(kBuild / "content-out/ANSI/title1.ans"));

  const ScriptResult reset = Install(Game(), {"--reset"});
  ASSERT_EQ(reset.exit_code, 0) << reset.output;
  EXPECT_EQ(fs::file_size(Game() / "DB/players.db"), 0u);
  EXPECT_FALSE(fs::exists(Game() / "DB/mail0001.db"));
  EXPECT_EQ(ReadAll(Game() / "DB/mazes.db").size(), 10 * MazeRecord::kSize);
}

// A caller who makes a character and hangs up at the first prompt of the castle.
std::vector<Step> MakeCharacterAndHangUp(const std::string& name) {
  return {{"ENTER", "\r"},
          {"Compiled Janurary 29, 1996", "p"},
          {"Character Name", name + "\r"},
          {"is that you who enters?", "\r"},
          {"impress the babes.", "m"},
          {"ENTER", "\r"},
          {"What is thy wish, master : ", ""}};
}

TEST_F(InstallTest, NodesShareOneDatabase) {
  const ScriptResult install = Install(Game(), {"--nodes", "2"});
  ASSERT_EQ(install.exit_code, 0) << install.output;
  for (const char* node : {"node1", "node2"}) {
    const ConfigRecord config = ConfigIn(Game() / node);
    EXPECT_EQ(config.DropfilePath.view(), "./") << node;
    EXPECT_EQ(config.LogFile.view(), "../MORVEK.LOG") << node;
    EXPECT_EQ(config.DatabasePath.view(), "../DB/") << node;
    EXPECT_EQ(config.AnsiPath.view(), "../ANSI/") << node;
    EXPECT_EQ(config.LevelPath.view(), "../LEVELS/") << node;
    EXPECT_EQ(config.MonsterPath.view(), "../MONSTER/") << node;
  }

  // Two callers at once, one on each node, each make a character and hang up on the store
  // square: both records, both maze blocks, both penalty mails and both log lines land in
  // the game directory's one database and log.
  WriteAll(Game() / "node1/DORINFO1.DEF", Dorinfo("JOHN", "SMITH"));
  WriteAll(Game() / "node2/DORINFO1.DEF", Dorinfo("JANE", "DOE"));
  Call first;
  std::thread node1([&] {
    first = CallDoor(Game() / "node1", {(Game() / "morvek").string()},
                     MakeCharacterAndHangUp("merlin"));
  });
  const Call second =
      CallDoor(Game() / "node2", {(Game() / "morvek").string()}, MakeCharacterAndHangUp("morgana"));
  node1.join();
  for (const Call* call : {&std::as_const(first), &second}) {
    EXPECT_TRUE(call->steps_done) << call->errors;
    EXPECT_EQ(call->exit_code, 0) << call->errors;
    EXPECT_NE(call->errors.find("TERMINATED CALL"), std::string::npos) << call->errors;
  }

  const std::string players = ReadAll(Game() / "DB/players.db");
  EXPECT_EQ(players.size(), 2 * PlayerRecord::kSize);
  EXPECT_NE(players.find("\x06MERLIN"), std::string::npos);
  EXPECT_NE(players.find("\x07MORGANA"), std::string::npos);
  EXPECT_EQ(fs::file_size(Game() / "DB/playmaze.db"), 20 * MazeRecord::kSize);
  EXPECT_TRUE(fs::exists(Game() / "DB/mail0000.db"));
  EXPECT_TRUE(fs::exists(Game() / "DB/mail0001.db"));
  const std::string log = ReadAll(Game() / "MORVEK.LOG");
  EXPECT_NE(log.find("JOHN SMITH dropped carrier"), std::string::npos) << log;
  EXPECT_NE(log.find("JANE DOE dropped carrier"), std::string::npos) << log;
  for (const char* node : {"node1", "node2"}) {
    EXPECT_FALSE(fs::exists(Game() / node / "DB")) << node;
    EXPECT_FALSE(fs::exists(Game() / node / "MORVEK.LOG")) << node;
  }
}

TEST_F(InstallTest, NodesAddedLaterPlayByTheGameDirectorysSettings) {
  ASSERT_EQ(Install(Game()).exit_code, 0);
  ConfigRecord settings = ConfigIn(Game());
  settings.StartingCash = 1234;
  settings.MovesPerDay = 99;
  settings.AttackPhrase1 = Text("bonked");
  const auto bytes = EncodeConfig(settings);
  WriteAll(Game() / "morvek.cfg", std::string(bytes.begin(), bytes.end()));

  const ScriptResult install = Install(Game(), {"--nodes", "1"});
  ASSERT_EQ(install.exit_code, 0) << install.output;
  const ConfigRecord node = ConfigIn(Game() / "node1");
  EXPECT_EQ(node.StartingCash, 1234);
  EXPECT_EQ(node.MovesPerDay, 99);
  EXPECT_EQ(node.AttackPhrase1.view(), "bonked");
  EXPECT_EQ(node.DatabasePath.view(), "../DB/");
  EXPECT_EQ(ReadAll(Game() / "morvek.cfg"), std::string(bytes.begin(), bytes.end()));
}

TEST_F(InstallTest, LongDirectoryNamesStillPlay) {
  const fs::path game = dir_.path() / "a-directory-whose-name-is-long" / "and-longer-still";
  fs::create_directories(game.parent_path());
  const ScriptResult install =
      Install(game, {"--nodes", "1", "--dropfile-dir", "/var/spool/bbs/node%N"});
  ASSERT_EQ(install.exit_code, 0) << install.output;
  const ConfigRecord top = ConfigIn(game);
  EXPECT_EQ(top.DatabasePath.view(), "./DB/");
  EXPECT_EQ(top.DropfilePath.view(), "./");
  EXPECT_EQ(ConfigIn(game / "node1").DropfilePath.view(), "/var/spool/bbs/node1/");

  WriteAll(game / "DORINFO1.DEF", Dorinfo("JOHN", "SMITH"));
  const Call call = CallDoor(game, {(game / "morvek").string()}, kToMenuAndOut);
  EXPECT_TRUE(call.steps_done) << call.errors;
  EXPECT_EQ(call.exit_code, 0) << call.errors;
}

// A packager's install: the programs, the tool, the scripts, the content and the guide under
// PREFIX/bin and PREFIX/share, staged under DESTDIR; the installed morvek-install finds the
// rest of the installation beside itself.
TEST_F(InstallTest, CmakeInstallLaysOutAPrefixThatInstallsGames) {
  const fs::path stage = dir_.path() / "stage";
  const std::string command = "DESTDIR=" + Quote(stage) + " cmake --install " + Quote(kBuild) +
                              " --prefix /usr >" + Quote(dir_.path() / "install.txt") + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(dir_.path() / "install.txt");
  const fs::path prefix = stage / "usr";
  for (const char* program : {"morvek", "morvek-setup", "morvek-data", "morvek-install",
                              "morvek-door", "morvek-monitor"}) {
    EXPECT_EQ(access((prefix / "bin" / program).c_str(), X_OK), 0) << program;
    // Every installed program has its manual page.
    EXPECT_TRUE(fs::exists(prefix / "share/man/man1" / (std::string(program) + ".1"))) << program;
  }
  // The editor's own name stays in the game directory; a shared bin folder has none.
  EXPECT_FALSE(fs::exists(prefix / "bin/setup"));
  for (const char* unit : {"morvek.socket", "morvek@.service"}) {
    EXPECT_TRUE(fs::exists(prefix / "lib/systemd/system" / unit)) << unit;
  }
  for (const char* file : {"ANSI/title1.ans", "LEVELS/castle.dat", "MONSTER/LEVEL0.DAT"}) {
    EXPECT_EQ(ReadAll(prefix / "share/morvek/content" / file),
              ReadAll(kBuild / "content-out" / file))
        << file;
  }
  EXPECT_TRUE(fs::exists(prefix / "share/doc/morvek/sysop-guide.md"));

  const std::string install = Quote(prefix / "bin/morvek-install") + " " + Quote(Game()) + " >" +
                              Quote(dir_.path() / "game.txt") + " 2>&1 </dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0) << ReadAll(dir_.path() / "game.txt");
  EXPECT_EQ(ReadAll(Game() / "morvek"), ReadAll(prefix / "bin/morvek"));
  EXPECT_EQ(ReadAll(Game() / "morvek-door"), ReadAll(prefix / "bin/morvek-door"));
  EXPECT_EQ(ReadAll(Game() / "setup"), ReadAll(prefix / "bin/morvek-setup"));
  EXPECT_EQ(ReadAll(Game() / "morvek-data"), ReadAll(prefix / "bin/morvek-data"));
  EXPECT_EQ(ReadAll(Game() / "LEVELS/castle.dat"),
            ReadAll(kBuild / "content-out/LEVELS/castle.dat"));
  EXPECT_EQ(ReadAll(Game() / "DB/mazes.db").size(), 10 * MazeRecord::kSize);
}

TEST_F(InstallTest, BadArgumentsLayOutNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--nodes", "two"}, "--nodes takes a number"},
      {{"--nodes", "100"}, "--nodes takes a number"},
      {{"--dropfile-dir", "/" + std::string(40, 'd')}, "longer than the 40 characters"},
      {{"--nodes", "10", "--dropfile-dir", "/" + std::string(35, 'd') + "/n%N"},
       "longer than the 40 characters"},
      {{"--content", (dir_.path() / "nothing").string()}, "no compiled content"},
  };
  for (const Case& c : cases) {
    const ScriptResult result = Install(Game(), c.args);
    EXPECT_NE(result.exit_code, 0) << c.args[0];
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(Game())) << c.args[0];
  }
}

class DoorTest : public InstallTest {
 protected:
  void SetUp() override { ASSERT_EQ(Install(Game(), {"--nodes", "2"}).exit_code, 0); }

  // morvek-door with `args` and a caller who hangs up at once.
  Call Start(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {(Game() / "morvek-door").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return CallDoor(dir_.path(), argv, {});
  }

  // Puts a stand-in for the game in place that only notes the directory it was started in,
  // for tests of what the starter does before the game runs.
  void UseStandInGame() {
    WriteAll(Game() / "morvek", "#!/bin/sh\npwd >>\"$(dirname \"$0\")/started-in\"\n");
    fs::permissions(Game() / "morvek", fs::perms::owner_all);
  }
  // The directories the stand-in was started in, one a line.
  std::string StartedIn() const { return ReadAll(Game() / "started-in"); }
};

TEST_F(DoorTest, BbsDropFilesBecomeTheGamesDropFile) {
  UseStandInGame();
  struct Case {
    const char* name;
    std::string bytes;
    std::string dorinfo;
  };
  const std::vector<Case> cases = {
      {"DOOR32.SYS",
       "2\r\n5\r\n115200\r\nHarbour Lights\r\n7\r\nJohn Smith\r\nThe Wizard\r\n"
       "110\r\n45\r\n1\r\n2\r\n",
       "Harbour Lights\r\nSysop\r\n\r\nCOM1\r\n115200 BAUD,N,8,1\r\n0\r\nThe\r\nWizard\r\n\r\n"
       "1\r\n110\r\n45\r\n"},
      // LF line ends, no alias: the real name; a local port is still the caller's.
      {"door32.sys", "0\n0\n0\nHarbour Lights\n7\nJohn Smith\n\n20\n30\n0\n1\n",
       "Harbour Lights\r\nSysop\r\n\r\nCOM1\r\n0 BAUD,N,8,1\r\n0\r\nJohn\r\nSmith\r\n\r\n0\r\n"
       "20\r\n30\r\n"},
      {"DOOR.SYS",
       "COM2:\r\n19200\r\n8\r\n1\r\n19200\r\nY\r\nY\r\nY\r\nY\r\nJohn Smith\r\nTown\r\n"
       "555\r\n555\r\nPW\r\n100\r\n3\r\n01/01/96\r\n2700\r\n45\r\nGR\r\n25\r\nN\r\n1\r\n1\r\n"
       "01/01/99\r\n7\r\nZ\r\n0\r\n0\r\n0\r\n999\r\n01/01/70\r\nX:\\\r\nX:\\\r\nSam Sysop\r\n"
       "Merlin\r\n",
       "the BBS\r\nSam\r\nSysop\r\nCOM2\r\n19200 BAUD,N,8,1\r\n0\r\nMerlin\r\n\r\nTown\r\n1\r\n"
       "100\r\n45\r\n"},
      // Only the number at the start of a line counts: the speed is 9600, not the digits
      // of the whole line; a time beyond the game's 16 bits is cut to 65535.
      {"DORINFO3.DEF",
       "Harbour\r\nSam\r\nSysop\r\nCOM0\r\n9600 BAUD,N,8,1\r\n0\r\nJOHN\r\n\r\n"
       "Town\r\n1\r\n 100 \r\n99999\r\n",
       "Harbour\r\nSam\r\nSysop\r\nCOM1\r\n9600 BAUD,N,8,1\r\n0\r\nJOHN\r\n\r\nTown\r\n1\r\n"
       "100\r\n65535\r\n"},
  };
  for (const Case& c : cases) {
    const fs::path drop = dir_.path() / "bbs" / c.name;
    WriteAll(drop, c.bytes);
    // The BBS's name for the file is found whatever its case.
    const fs::path named =
        dir_.path() / "bbs" / (c.name == std::string("door32.sys") ? "DOOR32.SYS" : c.name);
    const Call call = Start({"--node", "2", "--dropfile", named.string()});
    EXPECT_EQ(call.exit_code, 0) << c.name << call.errors;
    EXPECT_EQ(ReadAll(Game() / "node2/DORINFO1.DEF"), c.dorinfo) << c.name;
    fs::remove(drop);
  }
  const std::string node2 = fs::canonical(Game() / "node2").string() + "\n";
  EXPECT_EQ(StartedIn(), node2 + node2 + node2 + node2);
}

TEST_F(DoorTest, ACallerReachesTheMenuThroughTheDropFile) {
  WriteAll(dir_.path() / "DOOR32.SYS",
           "2\r\n5\r\n38400\r\nHarbour Lights\r\n7\r\nJohn Smith\r\nWizard\r\n100\r\n45\r\n"
           "1\r\n1\r\n");
  const Call call =
      CallDoor(dir_.path(),
               {(Game() / "morvek-door").string(), "--node", "1", "--dropfile",
                (dir_.path() / "DOOR32.SYS").string()},
               {{"ENTER", "\r"}, {"Compiled Janurary 29, 1996", "q"}, {"Harbour Lights", "\r"}});
  EXPECT_TRUE(call.steps_done) << call.errors;
  EXPECT_EQ(call.exit_code, 0) << call.errors;
}

TEST_F(DoorTest, ANodeServesOneCallerAtATime) {
  UseStandInGame();
  const fs::path lock = Game() / "node1/.morvek-door.lock";
  const int held = open(lock.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  const Call busy = Start({"--node", "1", "--user", "Guest"});
  EXPECT_EQ(busy.exit_code, 1);
  EXPECT_NE(busy.errors.find("Node 1 is in use"), std::string::npos) << busy.errors;
  EXPECT_NE(busy.seen.find("Node 1 is in use"), std::string::npos) << "the caller is told";
  EXPECT_FALSE(fs::exists(Game() / "node1/DORINFO1.DEF"));

  const Call any = Start({"--any-node", "--user", "Guest"});
  EXPECT_EQ(any.exit_code, 0) << any.errors;
  EXPECT_FALSE(fs::exists(Game() / "node1/DORINFO1.DEF"));
  EXPECT_NE(ReadAll(Game() / "node2/DORINFO1.DEF").find("\r\nGuest\r\n"), std::string::npos);
  EXPECT_EQ(StartedIn(), fs::canonical(Game() / "node2").string() + "\n");
  close(held);
}

TEST_F(DoorTest, AMissingDropFileStartsNoGame) {
  WriteAll(Game() / "node1/DORINFO1.DEF", Dorinfo("EARLIER", "CALLER"));
  for (const char* name : {"DOOR32.SYS", "CALLINFO.BBS"}) {
    const Call call = Start({"--node", "1", "--dropfile", (dir_.path() / name).string()});
    EXPECT_EQ(call.exit_code, 1) << name;
    EXPECT_EQ(call.seen, "") << name;
    EXPECT_EQ(ReadAll(Game() / "node1/DORINFO1.DEF"), Dorinfo("EARLIER", "CALLER")) << name;
  }
  EXPECT_FALSE(fs::exists(Game() / "MORVEK.LOG"));
}

// socat listening on the loopback interface starts the door for each connection.
TEST_F(DoorTest, SocatServesACallerOnTheLoopback) {
  if (std::system("command -v socat >/dev/null 2>&1") != 0) GTEST_SKIP() << "no socat";
  // A port that is free now.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  close(probe);
  const std::string port = std::to_string(ntohs(address.sin_port));

  const pid_t socat = fork();
  if (socat == 0) {
    const int null = open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2}) dup2(null, fd);
    const std::string listen = "TCP-LISTEN:" + port + ",bind=127.0.0.1,reuseaddr";
    const std::string exec =
        "EXEC:" + (Game() / "morvek-door").string() + " --any-node --user Guest";
    execlp("socat", "socat", listen.c_str(), exec.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int caller = -1;
  for (int attempt = 0; attempt < 100 && caller < 0; ++attempt) {
    caller = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(caller);
      caller = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ASSERT_GE(caller, 0) << "socat never listened on port " << port;
  std::string seen;
  int to_game = caller;
  EXPECT_TRUE(Converse(to_game, caller, kToMenuAndOut, seen)) << seen;
  close(caller);
  EXPECT_TRUE(EndsWithin(socat, std::chrono::seconds(20))) << "socat outlived its caller";
  EXPECT_NE(ReadAll(Game() / "node1/DORINFO1.DEF").find("\r\nGuest\r\n"), std::string::npos);
}

}  // namespace
}  // namespace morvek
