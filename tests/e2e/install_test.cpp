// The install command and the door starter, run as a sysop runs them: morvek-install lays out
// a game directory from this build tree, then a caller plays it the way a BBS starts a door
// (the built program on pipes, no terminal), from the directory itself or from a node.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <libtelnet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "db/maze_record.h"
#include "db/player_record.h"
#include "platform/password.h"
#include "play/config_record.h"
#include "support/caller_screen.h"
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
// A caller whose line is a program (an ssh client) hangs up by ending it: `hang_up_signal`
// goes to `program` when the steps are done.
bool Converse(int& to_game, int from_game, const std::vector<Step>& steps, std::string& seen,
              std::chrono::seconds timeout = std::chrono::seconds(20), pid_t program = 0,
              int hang_up_signal = 0) {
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
    if (next == steps.size()) {
      if (to_game >= 0 && hang_up_signal != 0) kill(program, hang_up_signal);
      HangUp(to_game, from_game);
    }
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

// Waits until no game holds node directory `node` of `game` (its door lock is free again, as
// it is once the game that a hang-up ends has saved and exited); false after `limit`.
bool NodeFreeWithin(const fs::path& game, const char* node, std::chrono::seconds limit) {
  const fs::path lock = game / node / "run/.morvek-door.lock";
  const auto deadline = Clock::now() + limit;
  for (;;) {
    const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) close(fd);
    if (free) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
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
              const std::vector<Step>& steps, int hang_up_signal = 0) {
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
  call.steps_done =
      Converse(in[1], out[0], steps, call.seen, std::chrono::seconds(20), pid, hang_up_signal);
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
  // An empty account file for callers who log in, readable by its owner only, beside the
  // databases; the game directory's "accounts", the log and the rankings lead into DB/.
  ASSERT_TRUE(fs::exists(Game() / "DB/accounts"));
  EXPECT_EQ(ReadAll(Game() / "DB/accounts"), "");
  EXPECT_EQ(fs::status(Game() / "DB/accounts").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::read_symlink(Game() / "accounts"), "DB/accounts");
  EXPECT_EQ(fs::read_symlink(Game() / "MORVEK.LOG"), "DB/MORVEK.LOG");
  EXPECT_EQ(fs::read_symlink(Game() / "ANSI/ranking.ans"), "../DB/ranking.ans");
  EXPECT_TRUE(fs::is_regular_file(Game() / "DB/ranking.ans")) << "made by morvek RESET";
  for (const char* file : {"ANSI/title1.ans", "LEVELS/castle.dat", "MONSTER/LEVEL0.DAT"}) {
    EXPECT_EQ(ReadAll(Game() / file), ReadAll(kBuild / "content-out" / file)) << file;
  }
  const ConfigRecord config = ConfigIn(Game());
  const std::string game_dir = fs::canonical(Game()).string() + "/";
  const std::string base = game_dir.size() > 30 ? "./" : game_dir;
  EXPECT_EQ(config.DropfilePath.view(), "./run/");
  EXPECT_EQ(config.LogFile.view(), base + "DB/MORVEK.LOG");
  EXPECT_EQ(config.DatabasePath.view(), base + "DB/");
  EXPECT_EQ(config.AnsiPath.view(), base + "ANSI/");
  EXPECT_EQ(ReadAll(Game() / "DB/mazes.db").size(), 10 * MazeRecord::kSize);
  EXPECT_TRUE(fs::exists(Game() / "DB/players.db"));
  EXPECT_EQ(fs::file_size(Game() / "DB/players.db"), 0u);
  // The host's settings and its list of linked BBSes, commented, with no BBS in it yet.
  for (const char* file : {"door.toml", "bbses"}) {
    EXPECT_EQ(ReadAll(Game() / file), ReadAll(kBuild / file)) << file;
    EXPECT_EQ(fs::status(Game() / file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read)
        << file;
  }

  WriteAll(Game() / "run/DORINFO1.DEF", Dorinfo("JOHN", "SMITH"));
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
  WriteAll(Game() / "bbses", "TST\t127.0.0.1\t4\n");

  const ScriptResult again = Install(Game());
  ASSERT_EQ(again.exit_code, 0) << again.output;
  EXPECT_EQ(ReadAll(Game() / "bbses"), "TST\t127.0.0.1\t4\n");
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
    EXPECT_EQ(config.DropfilePath.view(), "./run/") << node;
    EXPECT_EQ(config.LogFile.view(), "../DB/MORVEK.LOG") << node;
    EXPECT_EQ(config.DatabasePath.view(), "../DB/") << node;
    EXPECT_EQ(config.AnsiPath.view(), "../ANSI/") << node;
    EXPECT_EQ(config.LevelPath.view(), "../LEVELS/") << node;
    EXPECT_EQ(config.MonsterPath.view(), "../MONSTER/") << node;
  }

  // Two callers at once, one on each node, each make a character and hang up on the store
  // square: both records, both maze blocks, both penalty mails and both log lines land in
  // the game directory's one database and log.
  WriteAll(Game() / "node1/run/DORINFO1.DEF", Dorinfo("JOHN", "SMITH"));
  WriteAll(Game() / "node2/run/DORINFO1.DEF", Dorinfo("JANE", "DOE"));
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
  const std::string log = ReadAll(Game() / "DB/MORVEK.LOG");
  EXPECT_NE(log.find("JOHN SMITH dropped carrier"), std::string::npos) << log;
  EXPECT_NE(log.find("JANE DOE dropped carrier"), std::string::npos) << log;
  for (const char* node : {"node1", "node2"}) {
    EXPECT_FALSE(fs::exists(Game() / node / "DB")) << node;
    EXPECT_FALSE(fs::exists(Game() / node / "MORVEK.LOG")) << node;
    EXPECT_FALSE(fs::exists(Game() / node / "run/MORVEK.LOG")) << node;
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
  EXPECT_EQ(top.DropfilePath.view(), "./run/");
  EXPECT_EQ(top.LogFile.view(), "./DB/MORVEK.LOG");
  EXPECT_EQ(ConfigIn(game / "node1").DropfilePath.view(), "/var/spool/bbs/node1/");

  WriteAll(game / "run/DORINFO1.DEF", Dorinfo("JOHN", "SMITH"));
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
    // Every installed program has its manual page, compressed.
    EXPECT_TRUE(fs::exists(prefix / "share/man/man1" / (std::string(program) + ".1.gz"))) << program;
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
  // The game runs the installed programs (an upgrade of the prefix reaches it), through links.
  for (const auto& [name, installed] : std::vector<std::pair<const char*, const char*>>{
           {"morvek", "morvek"}, {"morvek-door", "morvek-door"}, {"setup", "morvek-setup"},
           {"morvek-data", "morvek-data"}, {"morvek-monitor", "morvek-monitor"}}) {
    EXPECT_EQ(fs::read_symlink(Game() / name), prefix / "bin" / installed) << name;
  }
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
    EXPECT_EQ(result.exit_code, 1) << c.args[0];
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
    EXPECT_EQ(ReadAll(Game() / "node2/run/DORINFO1.DEF"), c.dorinfo) << c.name;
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

// A node holds one caller: by the lock in its run directory, or by the one beside its
// configuration that a caller who started before an upgrade to run directories holds.
TEST_F(DoorTest, ANodeServesOneCallerAtATime) {
  UseStandInGame();
  for (const char* held_lock : {"node1/run/.morvek-door.lock", "node1/.morvek-door.lock"}) {
    SCOPED_TRACE(held_lock);
    const fs::path lock = Game() / held_lock;
    const int held = open(lock.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    const Call busy = Start({"--node", "1", "--user", "Guest"});
    EXPECT_EQ(busy.exit_code, 1);
    EXPECT_NE(busy.errors.find("Node 1 is in use"), std::string::npos) << busy.errors;
    EXPECT_NE(busy.seen.find("Node 1 is in use"), std::string::npos) << "the caller is told";
    EXPECT_FALSE(fs::exists(Game() / "node1/run/DORINFO1.DEF"));

    const Call any = Start({"--any-node", "--user", "Guest"});
    EXPECT_EQ(any.exit_code, 0) << any.errors;
    EXPECT_FALSE(fs::exists(Game() / "node1/run/DORINFO1.DEF"));
    EXPECT_NE(ReadAll(Game() / "node2/run/DORINFO1.DEF").find("\r\nGuest\r\n"), std::string::npos);
    EXPECT_EQ(StartedIn(), fs::canonical(Game() / "node2").string() + "\n");
    close(held);
    fs::remove(Game() / "started-in");
    fs::remove(Game() / "node2/run/DORINFO1.DEF");
  }
}

TEST_F(DoorTest, AMissingDropFileStartsNoGame) {
  WriteAll(Game() / "node1/run/DORINFO1.DEF", Dorinfo("EARLIER", "CALLER"));
  for (const char* name : {"DOOR32.SYS", "CALLINFO.BBS"}) {
    const Call call = Start({"--node", "1", "--dropfile", (dir_.path() / name).string()});
    EXPECT_EQ(call.exit_code, 1) << name;
    EXPECT_EQ(call.seen, "") << name;
    EXPECT_EQ(ReadAll(Game() / "node1/run/DORINFO1.DEF"), Dorinfo("EARLIER", "CALLER")) << name;
  }
  EXPECT_FALSE(fs::exists(Game() / "DB/MORVEK.LOG"));
}

// A new caller's log-in: his name, and his password twice.
std::vector<Step> NewAccount(const std::string& name, const std::string& password) {
  return {{"Name: ", name + "\r"}, {"New password: ", password + "\r"},
          {"The same again: ", password + "\r"}};
}

template <typename... Parts>
std::vector<Step> Steps(const std::vector<Step>& first, const Parts&... rest) {
  std::vector<Step> all = first;
  (all.insert(all.end(), rest.begin(), rest.end()), ...);
  return all;
}

// Callers of a host without a BBS log in to the game: each one's name is his own
// character's, also when two of them play at once.
TEST_F(DoorTest, LoggedInCallersPlayTheirOwnCharacters) {
  const std::vector<std::string> door = {(Game() / "morvek-door").string(), "--login",
                                         "--any-node"};
  Call first;
  std::thread node1([&] {
    first = CallDoor(dir_.path(), door,
                     Steps(NewAccount("Robin Hood", "sherwood"), MakeCharacterAndHangUp("robin")));
  });
  const Call second = CallDoor(
      dir_.path(), door, Steps(NewAccount("Maid Marian", "greenwood"), MakeCharacterAndHangUp("marian")));
  node1.join();
  for (const Call* call : {&std::as_const(first), &second}) {
    EXPECT_TRUE(call->steps_done) << call->errors << call->seen;
    EXPECT_EQ(call->exit_code, 0) << call->errors;
    // The password is never echoed.
    EXPECT_EQ(call->seen.find("sherwood"), std::string::npos);
    EXPECT_EQ(call->seen.find("greenwood"), std::string::npos);
  }
  const std::string accounts = ReadAll(Game() / "accounts");
  EXPECT_NE(accounts.find("Robin Hood\t$y$"), std::string::npos) << accounts;
  EXPECT_NE(accounts.find("Maid Marian\t$y$"), std::string::npos) << accounts;
  EXPECT_EQ(accounts.find("sherwood"), std::string::npos) << accounts;
  EXPECT_EQ(accounts.find("greenwood"), std::string::npos) << accounts;

  const std::string players = ReadAll(Game() / "DB/players.db");
  EXPECT_NE(players.find("\x0aRobin Hood"), std::string::npos);
  EXPECT_NE(players.find("\x0bMaid Marian"), std::string::npos);
  const std::string log = ReadAll(Game() / "DB/MORVEK.LOG");
  EXPECT_NE(log.find("Robin Hood dropped carrier"), std::string::npos) << log;
  EXPECT_NE(log.find("Maid Marian dropped carrier"), std::string::npos) << log;
  std::string drops = ReadAll(Game() / "node1/run/DORINFO1.DEF") + ReadAll(Game() / "node2/run/DORINFO1.DEF");
  EXPECT_NE(drops.find("\r\nRobin\r\nHood\r\n"), std::string::npos) << drops;
  EXPECT_NE(drops.find("\r\nMaid\r\nMarian\r\n"), std::string::npos) << drops;

  // Back again with the right password: the character is his, and so is the mail that his
  // hang-up on the store square earned.
  const Call again = CallDoor(dir_.path(), door,
                              {{"Name: ", "robin hood\r"},
                               {"Password: ", "sherwood\r"},
                               {"ENTER", "\r"},
                               {"Compiled Janurary 29, 1996", "p"},
                               {"ENTER", "\r"},
                               {"punishment - young one", ""}});
  EXPECT_TRUE(again.steps_done) << again.errors << again.seen;
  EXPECT_EQ(again.seen.find("Character Name"), std::string::npos);
}

// An SSH caller without a BBS gets UTF-8 when his locale (LC_ALL, else LC_CTYPE, else LANG,
// as sshd passes them on) names it, unless a flag says which; a BBS's door, or one behind
// another listener, never guesses from the environment.
TEST_F(DoorTest, AnSshCallersLocaleChoosesUtf8) {
  WriteAll(Game() / "morvek", "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"$(dirname \"$0\")/args\"\n");
  fs::permissions(Game() / "morvek", fs::perms::owner_all);
  WriteAll(dir_.path() / "DOOR32.SYS",
           "2\r\n5\r\n38400\r\nHarbour Lights\r\n7\r\nJohn Smith\r\nWizard\r\n100\r\n45\r\n1\r\n1\r\n");
  const std::string ssh = "SSH_CONNECTION=198.51.100.7 51234 192.0.2.1 22";
  const std::vector<std::string> login = {"--login"};
  const std::vector<std::string> bbs = {"--dropfile", (dir_.path() / "DOOR32.SYS").string()};
  const struct {
    std::vector<std::string> flags;
    std::vector<std::string> environment;
    bool utf8;
  } cases[] = {
      {login, {ssh, "LC_ALL=en_US.UTF-8"}, true},
      {login, {ssh, "LC_CTYPE=C.UTF-8"}, true},
      {login, {ssh, "LANG=de_DE.utf8"}, true},
      {login, {ssh, "LC_ALL=C", "LC_CTYPE=C.UTF-8", "LANG=en_US.UTF-8"}, false},
      {login, {ssh, "LC_CTYPE=POSIX", "LANG=en_US.UTF-8"}, false},
      {login, {ssh, "LANG=en_GB.ISO-8859-1"}, false},
      {login, {ssh}, false},
      {{"--user", "Robin"}, {ssh, "LANG=en_US.UTF-8"}, true},
      {{"--login", "--cp437"}, {ssh, "LANG=en_US.UTF-8"}, false},
      {{"--login", "--utf8"}, {ssh, "LANG=C"}, true},
      {login, {"LANG=en_US.UTF-8"}, false},  // a socket or socat: the host's own locale
      {bbs, {ssh, "LANG=en_US.UTF-8"}, false},
      {bbs, {"LC_ALL=en_US.UTF-8"}, false},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& e : c.environment) trace += e + " ";
    for (const std::string& f : c.flags) trace += f + " ";
    SCOPED_TRACE(trace);
    for (const char* name : {"SSH_CONNECTION", "LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(name);
    for (const std::string& e : c.environment) {
      const std::size_t equals = e.find('=');
      setenv(e.substr(0, equals).c_str(), e.substr(equals + 1).c_str(), 1);
    }
    fs::remove(Game() / "args");
    std::vector<std::string> args = {"--any-node"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const Call call = Start(args);
    const std::string given = ReadAll(Game() / "args");
    EXPECT_EQ(call.exit_code, 0) << call.errors;
    EXPECT_EQ(given.find("--utf8\n") != std::string::npos, c.utf8) << given;
    EXPECT_NE(given.find("--door-settings\n" + Game().string() + "/door.toml\n"), std::string::npos)
        << given;
  }
  for (const char* name : {"SSH_CONNECTION", "LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(name);
  const Call both = Start({"--login", "--utf8", "--cp437"});
  EXPECT_EQ(both.exit_code, 1);
  EXPECT_NE(both.errors.find("give --utf8 or --cp437, not both"), std::string::npos) << both.errors;
}

// A door server's flags that contradict each other, or another kind of caller's, stop the
// starter with a message that names them, before a node is taken or the game starts.
TEST_F(DoorTest, ConflictingRloginFlagsAreRefused) {
  UseStandInGame();
  const std::string dropfile = (dir_.path() / "DOOR32.SYS").string();
  WriteAll(dropfile, "2\r\n5\r\n38400\r\nHarbour Lights\r\n7\r\nJohn Smith\r\nWizard\r\n"
                     "100\r\n45\r\n1\r\n1\r\n");
  const std::string not_from_bbs =
      "--rlogin callers come from their BBS: give no --login, --dropfile or --user with it";
  const struct {
    std::vector<std::string> flags;
    std::string message;
  } cases[] = {
      {{"--rlogin", "--login"}, not_from_bbs},
      {{"--login", "--rlogin"}, not_from_bbs},
      {{"--rlogin", "--dropfile", dropfile}, not_from_bbs},
      {{"--rlogin", "--user", "Robin"}, not_from_bbs},
      {{"--rlogin", "--telnet"}, "--rlogin is a protocol of its own: give no --telnet with it"},
      {{"--telnet", "--rlogin"}, "--rlogin is a protocol of its own: give no --telnet with it"},
      {{"--rlogin", "--proxy"}, "--rlogin is a protocol of its own: give no --proxy with it"},
      {{"--link", "TST"}, "--link is for --rlogin"},
      {{"--login", "--trust-local-links"}, "--trust-local-links is for --rlogin"},
      {{"--rlogin", "--link", "TST", "--trust-local-links"},
       "give --link or --trust-local-links, not both"},
      {{"--rlogin", "--link", "[TST]"},
       "--link takes a BBS's tag of 1 to 8 letters and digits, not '[TST]'"},
      {{"--rlogin", "--link", "TOOLONGAG"},
       "--link takes a BBS's tag of 1 to 8 letters and digits, not 'TOOLONGAG'"},
      {{"--rlogin", "--link", ""}, "--link needs the tag of a BBS"},
      {{"--rlogin", "--link"}, "--link needs the tag of a BBS"},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& f : c.flags) trace += f + " ";
    SCOPED_TRACE(trace);
    std::vector<std::string> args = {"--any-node"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const Call call = Start(args);
    EXPECT_EQ(call.exit_code, 1);
    EXPECT_NE(call.errors.find(c.message), std::string::npos) << call.errors;
    for (const char* node : {"node1", "node2"}) {
      EXPECT_FALSE(fs::exists(Game() / node / "run/DORINFO1.DEF")) << node;
    }
  }
  EXPECT_EQ(StartedIn(), "");
  // The flags that go together start the game, which gets them.
  WriteAll(Game() / "morvek", "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"$(dirname \"$0\")/args\"\n");
  for (const std::vector<std::string>& flags :
       {std::vector<std::string>{"--link", "tst"}, {"--trust-local-links"}}) {
    std::vector<std::string> args = {"--any-node", "--rlogin"};
    args.insert(args.end(), flags.begin(), flags.end());
    const Call linked = Start(args);
    EXPECT_EQ(linked.exit_code, 0) << linked.errors;
    std::string given;
    for (const std::string& f : flags) given += f + "\n";
    EXPECT_NE(ReadAll(Game() / "args").find(given), std::string::npos) << ReadAll(Game() / "args");
  }
}

// A host set up wrongly stops the call with a message that names the fault, and changes
// nothing.
TEST_F(DoorTest, ABadHostSetupIsNamed) {
  const bool root = geteuid() == 0;
  std::pair<uid_t, gid_t> nobody;
  if (root) {
    const passwd* entry = getpwnam("nobody");
    ASSERT_NE(entry, nullptr);
    nobody = {entry->pw_uid, entry->pw_gid};
  }
  // The door run as the service account would be: as root that is nobody, for whom the
  // game's files are made over as morvek-install --user makes them.
  std::vector<std::string> door = {(Game() / "morvek-door").string(), "--login", "--node", "1"};
  if (root) {
    ASSERT_EQ(Install(Game(), {"--nodes", "2", "--user", "nobody"}).exit_code, 0);
    for (fs::path p = Game(); p != p.root_path(); p = p.parent_path()) {
      fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
    }
    door.insert(door.begin(), {"/usr/sbin/runuser", "-u", "nobody", "--"});
  }
  const std::string accounts = ReadAll(Game() / "accounts");
  const std::vector<Step> caller = NewAccount("Robin Hood", "sherwood");
  {
    SCOPED_TRACE("a run directory the account may not write");
    fs::permissions(Game() / "node1/run", fs::perms::owner_write | fs::perms::group_write,
                    fs::perm_options::remove);
    if (root) fs::permissions(Game() / "node1/run", fs::perms::others_write, fs::perm_options::remove);
    if (root) {
      ASSERT_EQ(chown((Game() / "node1/run").c_str(), 0, 0), 0);
    }
    const Call call = CallDoor(dir_.path(), door, caller);
    EXPECT_EQ(call.exit_code, 1);
    EXPECT_NE(call.errors.find("node1/run is not writable by"), std::string::npos) << call.errors;
    EXPECT_FALSE(fs::exists(Game() / "node1/run/DORINFO1.DEF"));
    fs::permissions(Game() / "node1/run", fs::perms::owner_write, fs::perm_options::add);
    if (root) {
      ASSERT_EQ(chown((Game() / "node1/run").c_str(), nobody.first, nobody.second), 0);
    }
  }
  {
    SCOPED_TRACE("an account file the account may not read");
    if (root) {
      ASSERT_EQ(chown((Game() / "accounts").c_str(), 0, 0), 0);
    }
    if (!root) fs::permissions(Game() / "accounts", fs::perms::none);
    const Call call = CallDoor(dir_.path(), door, caller);
    EXPECT_NE(call.errors.find("accounts"), std::string::npos) << call.errors;
    EXPECT_NE(call.errors.find("error 13"), std::string::npos) << call.errors;
    fs::permissions(Game() / "accounts", fs::perms::owner_read | fs::perms::owner_write);
    if (root) {
      ASSERT_EQ(chown((Game() / "accounts").c_str(), nobody.first, nobody.second), 0);
    }
    EXPECT_EQ(ReadAll(Game() / "accounts"), accounts);
  }
  {
    SCOPED_TRACE("no account file");
    fs::rename(Game() / "accounts", Game() / "accounts.kept");
    const Call call = CallDoor(dir_.path(), door, caller);
    EXPECT_EQ(call.exit_code, 0);
    EXPECT_NE(call.seen.find("Callers cannot log in just now. Please tell the sysop."),
              std::string::npos)
        << call.seen;
    EXPECT_NE(call.errors.find("No account file " + (Game() / "accounts").string()),
              std::string::npos)
        << call.errors;
    EXPECT_FALSE(fs::exists(Game() / "accounts"));
    fs::rename(Game() / "accounts.kept", Game() / "accounts");
  }
  EXPECT_EQ(ReadAll(Game() / "DB/players.db"), "");
}

// A port on the loopback interface that is free now.
sockaddr_in FreeLoopbackPort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return address;
}

// A connection to `address`, tried again for a few seconds while nothing listens there yet
// (a listener just started); -1 when none could be made.
int ConnectSoon(const sockaddr_in& address) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

// A caller's telnet client on libtelnet: it agrees to the server's echo, suppress-go-ahead
// and binary, and types Enter as CR NUL, as telnet clients do.
class TelnetCaller {
 public:
  explicit TelnetCaller(const sockaddr_in& address) : fd_(ConnectSoon(address)) {
    static const telnet_telopt_t options[] = {{TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
                                              {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
                                              {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
                                              {-1, 0, 0}};
    telnet_ = telnet_init(options, &TelnetCaller::Event, 0, this);
  }
  ~TelnetCaller() {
    HangUp();
    telnet_free(telnet_);
  }
  TelnetCaller(const TelnetCaller&) = delete;
  TelnetCaller& operator=(const TelnetCaller&) = delete;

  bool connected() const { return fd_ >= 0; }
  const std::string& seen() const { return seen_; }
  // The options the server said it will do.
  bool server_will(unsigned char option) const { return will_.find(char(option)) != std::string::npos; }

  // Reads until the text after the previous wait contains `text`, or the server closes, or
  // `limit` passes; then types `keys`.
  bool Await(const std::string& text, const std::string& keys = "",
             std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = Clock::now() + limit;
    std::size_t at;
    while ((at = seen_.find(text, from_)) == std::string::npos) {
      if (Clock::now() > deadline || !Read(50)) return false;
    }
    from_ = at + text.size();
    Type(keys);
    return true;
  }
  // Reads what comes until the server closes the connection; false when `limit` passes.
  bool AwaitClose(std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      if (!Read(50)) return true;
    }
    return false;
  }
  void Type(const std::string& keys) {
    std::string wire;
    for (char c : keys) wire += c == '\r' ? std::string("\r\0", 2) : std::string(1, c);
    if (!wire.empty()) telnet_send(telnet_, wire.data(), wire.size());
  }
  void HangUp() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  // One poll and read; false once the connection is closed.
  bool Read(int wait_ms) {
    if (fd_ < 0) return false;
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return true;
    char buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    telnet_recv(telnet_, buffer, static_cast<std::size_t>(n));
    return true;
  }
  static void Event(telnet_t*, telnet_event_t* event, void* self_pointer) {
    auto* self = static_cast<TelnetCaller*>(self_pointer);
    switch (event->type) {
      case TELNET_EV_DATA:
        self->seen_.append(event->data.buffer, event->data.size);
        break;
      case TELNET_EV_SEND:
        if (self->fd_ >= 0 && write(self->fd_, event->data.buffer, event->data.size) < 0) {
          self->HangUp();
        }
        break;
      case TELNET_EV_WILL:
        self->will_ += char(event->neg.telopt);
        break;
      default:
        break;
    }
  }

  int fd_ = -1;
  telnet_t* telnet_ = nullptr;
  std::string seen_;
  std::size_t from_ = 0;
  std::string will_;
};

// The words of the `key=` line of a unit file.
std::vector<std::string> UnitSetting(const fs::path& unit, const std::string& key) {
  std::istringstream lines(ReadAll(unit));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(key + "=", 0) != 0) continue;
    std::istringstream words(line.substr(key.size() + 1));
    std::vector<std::string> all;
    for (std::string word; words >> word;) all.push_back(word);
    return all;
  }
  return {};
}

// The command line of the shipped socket unit `name`'s service (Accept=yes: one service a
// connection, on its standard input and output), with this tree's door script for the
// installed one and the test's game directory for the installed game's; it must hold
// `flags`. Empty when it is not as the package ships it.
std::vector<std::string> ServiceCommand(const std::string& name, const fs::path& game_dir,
                                        const std::vector<std::string>& flags) {
  const fs::path units = kBuild / "systemd";
  EXPECT_EQ(UnitSetting(units / (name + ".socket"), "Accept"), std::vector<std::string>{"yes"});
  std::vector<std::string> command = UnitSetting(units / (name + "@.service"), "ExecStart");
  const auto game = std::find(command.begin(), command.end(), "--game");
  if (command.empty() || fs::path(command[0]).filename() != "morvek-door" ||
      game == command.end() || game + 1 == command.end()) {
    ADD_FAILURE() << name << "@.service does not start morvek-door --game DIR";
    return {};
  }
  command[0] = (kScripts / "morvek-door").string();
  *(game + 1) = game_dir.string();
  for (const std::string& flag : flags) {
    EXPECT_NE(std::find(command.begin(), command.end(), flag), command.end())
        << name << " " << flag;
  }
  return command;
}

// Runs `command` for each connection on `listen` as systemd runs a socket unit's service,
// by systemd-socket-activate, without a terminal; its messages go to `errors`.
pid_t SocketActivate(const std::string& listen, const std::vector<std::string>& command,
                     const fs::path& errors) {
  const pid_t activator = fork();
  if (activator == 0) {
    setsid();
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    std::vector<std::string> argv = {"systemd-socket-activate", "-l", listen, "--inetd", "-a"};
    argv.insert(argv.end(), command.begin(), command.end());
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return activator;
}

bool HasSocketActivate() {
  return std::system("command -v systemd-socket-activate >/dev/null 2>&1") == 0;
}

// The command line of the shipped service unit, run the way systemd runs it for each
// connection of the socket unit, on a loopback port: telnet, log-in, a whole call with the
// caller's hang-up saved, and callers beyond the nodes told that every node is in use.
TEST_F(DoorTest, TheSocketUnitsCommandLineServesTelnetCallers) {
  if (!HasSocketActivate()) GTEST_SKIP() << "no systemd-socket-activate (Debian package systemd)";
  const std::vector<std::string> command =
      ServiceCommand("morvek", Game(), {"--telnet", "--login", "--any-node"});
  ASSERT_FALSE(command.empty());
  const sockaddr_in address = FreeLoopbackPort();
  const std::string listen = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  const pid_t activator = SocketActivate(listen, command, dir_.path() / "activate-errors.txt");

  {
    SCOPED_TRACE("a whole call");
    TelnetCaller caller(address);
    ASSERT_TRUE(caller.connected());
    ASSERT_TRUE(caller.Await("Name: ", "Robin Hood\r")) << caller.seen();
    // The server echoes and suppresses go-ahead: the client is in character mode.
    EXPECT_TRUE(caller.server_will(TELNET_TELOPT_ECHO));
    EXPECT_TRUE(caller.server_will(TELNET_TELOPT_SGA));
    EXPECT_TRUE(caller.Await("New password: ", "sherwood\r"));
    EXPECT_TRUE(caller.Await("The same again: ", "sherwood\r"));
    for (const Step& step : MakeCharacterAndHangUp("robin")) {
      EXPECT_TRUE(caller.Await(step.wait_for, step.keys)) << step.wait_for << caller.seen();
    }
    // The server's echo of the name, not the client's own.
    EXPECT_NE(caller.seen().find("Robin Hood"), std::string::npos);
    EXPECT_EQ(caller.seen().find("sherwood"), std::string::npos);
    caller.HangUp();
  }
  // The hang-up is a carrier loss: logged, and the character saved where he stood.
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (ReadAll(Game() / "DB/MORVEK.LOG").find("Robin Hood dropped carrier") == std::string::npos &&
         Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(ReadAll(Game() / "DB/MORVEK.LOG").find("Robin Hood dropped carrier"), std::string::npos);
  EXPECT_NE(ReadAll(Game() / "DB/players.db").find("\x05ROBIN"), std::string::npos);
  // His game writes the log line before it has finished: the nodes are free once it ends.
  for (const char* node : {"node1", "node2"}) {
    EXPECT_TRUE(NodeFreeWithin(Game(), node, std::chrono::seconds(20))) << node;
  }

  {
    SCOPED_TRACE("the nodes filling up");
    TelnetCaller first(address);
    ASSERT_TRUE(first.Await("Name: "));
    TelnetCaller second(address);
    ASSERT_TRUE(second.Await("Name: "));
    TelnetCaller third(address);
    EXPECT_TRUE(third.Await("Every node is in use, please call again later.")) << third.seen();
    EXPECT_TRUE(third.AwaitClose());
    // Those on the nodes play on.
    first.Type("Maid Marian\r");
    EXPECT_TRUE(first.Await("New password: "));
  }
  kill(activator, SIGTERM);
  EXPECT_TRUE(EndsWithin(activator, std::chrono::seconds(10)));
}

// Runs `command` through the shell; true when it exits 0.
bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// A linked BBS's rlogin client for one of its callers: it sends the handshake with the
// caller's name after the BBS's tag and takes the server's answer, then passes the caller's
// keys as they are, with a window-size message now and then as rlogin clients send them.
class RloginCaller {
 public:
  RloginCaller(const sockaddr_in& address, const std::string& server_user,
               const std::string& terminal = "ansi-bbs/38400")
      : fd_(ConnectSoon(address)) {
    Type(std::string(1, '\0') + "bbsuser" + '\0' + server_user + '\0' + terminal + '\0');
  }
  ~RloginCaller() { HangUp(); }
  RloginCaller(const RloginCaller&) = delete;
  RloginCaller& operator=(const RloginCaller&) = delete;

  static inline const std::string kWindowSize{"\xFF\xFFss\0\x18\0\x50\0\0\0\0", 12};

  // Everything the server sent, its answer to the handshake first.
  const std::string& seen() const { return seen_; }
  bool Await(const std::string& text, const std::string& keys = "") {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    std::size_t at;
    while ((at = seen_.find(text, from_)) == std::string::npos) {
      if (Clock::now() > deadline || !Read()) return false;
    }
    from_ = at + text.size();
    Type(keys);
    return true;
  }
  // Waits for `text`, pressing Enter at each pause ("ENTER") on the way.
  bool AwaitThrough(const std::string& text) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    for (;;) {
      const std::size_t at = seen_.find(text, from_);
      const std::size_t pause = seen_.find("ENTER", from_);
      if (at != std::string::npos && (pause == std::string::npos || at < pause)) {
        from_ = at + text.size();
        return true;
      }
      if (pause != std::string::npos) {
        from_ = pause + 5;
        Type("\r");
        continue;
      }
      if (Clock::now() > deadline || !Read()) return false;
    }
  }
  bool AwaitClose() {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
      if (!Read()) return true;
    }
    return false;
  }
  void Type(const std::string& keys) {
    if (fd_ >= 0 && !keys.empty() && write(fd_, keys.data(), keys.size()) < 0) HangUp();
  }
  void HangUp() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  bool Read() {
    if (fd_ < 0) return false;
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) return true;
    char buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  std::string seen_;
  std::size_t from_ = 0;
};

// Waits until the log holds `line`; false after 20 seconds.
bool LogGets(const fs::path& log, const std::string& line) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (ReadAll(log).find(line) == std::string::npos) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A listener running `command` for each connection on a loopback port of its own, as
// systemd runs a socket unit's service; its messages go to `errors`. Stopped at the end.
struct Listener {
  Listener(const std::vector<std::string>& command, fs::path errors_file)
      : address(FreeLoopbackPort()), errors(std::move(errors_file)) {
    activator = SocketActivate("127.0.0.1:" + std::to_string(ntohs(address.sin_port)), command,
                               errors);
  }
  ~Listener() {
    kill(activator, SIGTERM);
    EXPECT_TRUE(EndsWithin(activator, std::chrono::seconds(10)));
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  sockaddr_in address;
  fs::path errors;
  pid_t activator = -1;
};

// The door server's socket unit, its command line run for each connection on a loopback
// port, and the guide's listener of one tunnelled BBS (the same command line with
// `--link TAG`) on a port of its own for each of two boards: their callers of one name play
// as two characters; one plays, drops his line (saved and logged) and calls again as the same
// player, and the rankings show both boards. Each board's listener turns the other board
// away, the unit's own turns both away (their links come from this machine, as through a
// tunnel), and a caller past the game's last node is told so on his screen.
TEST_F(DoorTest, TheRloginUnitsCommandLineServesLinkedBbses) {
  if (!HasSocketActivate()) GTEST_SKIP() << "no systemd-socket-activate (Debian package systemd)";
  const std::vector<std::string> command =
      ServiceCommand("morvek-rlogin", Game(), {"--rlogin", "--any-node"});
  ASSERT_FALSE(command.empty());
  for (const char* line : {"TST 127.0.0.1 2", "EGN 127.0.0.1,::1 1"}) {
    std::istringstream words(line);
    std::string tag, addresses, nodes;
    words >> tag >> addresses >> nodes;
    ASSERT_TRUE(Shell(Quote(Game() / "morvek-data") + " bbs " + Quote(Game()) + " add " + tag +
                      " " + addresses + " " + nodes + " >/dev/null"));
  }
  // The unit's command line with "--rlogin --link TAG" for "--rlogin", as the guide has it.
  const auto bound = [&](const std::string& tag) {
    std::vector<std::string> c = command;
    c.insert(std::find(c.begin(), c.end(), "--rlogin") + 1, {"--link", tag});
    return c;
  };
  const Listener unit(command, dir_.path() / "unit-errors.txt");
  const Listener tst(bound("TST"), dir_.path() / "tst-errors.txt");
  const Listener egn(bound("EGN"), dir_.path() / "egn-errors.txt");
  const fs::path log = Game() / "DB/MORVEK.LOG";

  // The two boards' callers at once, on the two nodes.
  std::vector<std::unique_ptr<RloginCaller>> callers;
  for (const Listener* board : {&tst, &egn}) {
    const std::string tag = board == &tst ? "TST" : "EGN";
    callers.push_back(std::make_unique<RloginCaller>(board->address, "[" + tag + "]Robin Hood"));
  }
  for (const char* board : {"TST", "EGN"}) {
    SCOPED_TRACE(board);
    RloginCaller& caller = *callers[board[0] == 'T' ? 0 : 1];
    ASSERT_TRUE(caller.Await("ENTER", "\r"))
        << caller.seen() << ReadAll(tst.errors) << ReadAll(egn.errors);
    // The handshake's answer is one NUL, and the screen follows it.
    EXPECT_EQ(caller.seen()[0], '\0');
    ASSERT_TRUE(caller.Await("Compiled Janurary 29, 1996", "p"));
    // A window-size message in the middle of his name is not typed.
    ASSERT_TRUE(caller.Await("Character Name", "ro" + RloginCaller::kWindowSize + "bin\r"));
    ASSERT_TRUE(caller.Await(std::string(board) + ":ROBIN, ", "\r")) << caller.seen();
    ASSERT_TRUE(caller.Await("impress the babes.", "m"));
    ASSERT_TRUE(caller.AwaitThrough("What is thy wish, master : "));
    caller.HangUp();
    EXPECT_TRUE(LogGets(log, std::string(board) + ":Robin Hood dropped carrier")) << ReadAll(log);
  }
  for (const char* node : {"node1", "node2"}) {
    EXPECT_TRUE(NodeFreeWithin(Game(), node, std::chrono::seconds(20))) << node;
  }
  const std::string players = ReadAll(Game() / "DB/players.db");
  EXPECT_EQ(players.size(), 2 * PlayerRecord::kSize);
  for (const char* name : {"\x0e"
                           "TST:Robin Hood",
                           "\x09"
                           "TST:ROBIN",
                           "\x0e"
                           "EGN:Robin Hood",
                           "\x09"
                           "EGN:ROBIN"}) {
    EXPECT_NE(players.find(name), std::string::npos) << name;
  }

  {
    SCOPED_TRACE("the same player calls again");
    RloginCaller caller(tst.address, "TSTRobin Hood", "xtrn=MORVEK");
    ASSERT_TRUE(caller.Await("ENTER", "\r")) << caller.seen();
    ASSERT_TRUE(caller.Await("Compiled Janurary 29, 1996", "p"));
    ASSERT_TRUE(caller.AwaitThrough("What is thy wish, master : "));
    caller.Type("o");
    ASSERT_TRUE(caller.Await("OTHERS", "g"));
    ASSERT_TRUE(caller.Await("Player Rankings"));
    ASSERT_TRUE(caller.Await("EGN:ROBIN")) << caller.seen();
    EXPECT_NE(caller.seen().find("TST:ROBIN"), std::string::npos);
    EXPECT_EQ(caller.seen().find("Character Name"), std::string::npos);
    caller.HangUp();
    EXPECT_TRUE(NodeFreeWithin(Game(), "node1", std::chrono::seconds(20)));
    EXPECT_EQ(ReadAll(Game() / "DB/players.db").size(), 2 * PlayerRecord::kSize);
  }

  const struct {
    const char* name;
    const Listener* listener;
    std::string server_user;
    std::string journal;
  } refused[] = {
      {"another board on a board's listener", &tst, "[EGN]Robin Hood",
       "A link from 127.0.0.1 refused: this listener serves TST only (--link), and the link names "
       "the BBS EGN."},
      {"a board from this machine on the unit's listener", &unit, "[TST]Robin Hood",
       "A link from 127.0.0.1 refused: a link of TST from this machine (a tunnel) is taken only "
       "on a listener of its own (morvek-door --rlogin --link TST)."},
      {"a board that is not listed", &unit, "[XYZ]Robin Hood",
       "A link from 127.0.0.1 refused: no BBS of the tag XYZ is listed."},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    RloginCaller caller(r.listener->address, r.server_user);
    EXPECT_TRUE(caller.Await("This BBS is not linked to the game here.")) << caller.seen();
    EXPECT_TRUE(caller.AwaitClose());
    EXPECT_EQ(caller.seen()[0], '\0');
    EXPECT_TRUE(LogGets(r.listener->errors, r.journal)) << ReadAll(r.listener->errors);
  }
  {
    SCOPED_TRACE("every node of the game in use");
    std::vector<int> held;
    for (const char* node : {"node1", "node2"}) {
      held.push_back(open((Game() / node / "run/.morvek-door.lock").c_str(),
                          O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
      ASSERT_EQ(flock(held.back(), LOCK_EX | LOCK_NB), 0) << node;
    }
    RloginCaller caller(tst.address, "[TST]Robin Hood");
    EXPECT_TRUE(caller.Await("Every node is in use, please call again later.")) << caller.seen();
    EXPECT_EQ(caller.seen()[0], '\0') << "the answer to the handshake comes first";
    for (const int fd : held) close(fd);
  }
}

// The guide's SSH recipes with OpenSSH's sshd on a loopback port, throwaway host and caller
// keys, and this test's own account: a shared account whose ForceCommand logs callers in to
// the game, and per-user accounts whose name is the caller's.
TEST_F(DoorTest, SshRecipesServeCallers) {
  const fs::path sshd = "/usr/sbin/sshd";
  if (!fs::exists(sshd) || !Shell("command -v ssh >/dev/null && command -v ssh-keygen >/dev/null")) {
    GTEST_SKIP() << "no OpenSSH (Debian packages openssh-server and openssh-client)";
  }
  const passwd* me = getpwuid(geteuid());
  ASSERT_NE(me, nullptr);
  const std::string user = me->pw_name;
  // sshd started as root wants its privilege-separation directory, which the service unit
  // makes on a real host.
  if (geteuid() == 0) fs::create_directories("/run/sshd");
  const fs::path keys = dir_.path() / "ssh";
  fs::create_directories(keys);
  ASSERT_TRUE(Shell("ssh-keygen -q -t ed25519 -N '' -f " + Quote(keys / "host") + " && " +
                    "ssh-keygen -q -t ed25519 -N '' -f " + Quote(keys / "caller") + " && cp " +
                    Quote(keys / "caller.pub") + " " + Quote(keys / "authorized_keys")));
  for (fs::path p = Game(); p != p.root_path(); p = p.parent_path()) {
    fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
  }
  const std::string door = (Game() / "morvek-door").string();
  const struct {
    const char* name;
    std::string force_command;
    std::vector<Step> steps;
    std::string drop_name;  // what the node's drop file names
    std::string log_line;   // the hang-up, as the log has it
  } recipes[] = {
      {"a shared account, callers log in to the game",
       door + " --login --any-node",
       {{"Name: ", "Robin Hood\r"},
        {"New password: ", "sherwood\r"},
        {"The same again: ", "sherwood\r"},
        {"ENTER", ""}},
       "\r\nRobin\r\nHood\r\n", "Robin Hood dropped carrier"},
      {"an account per caller, the name the account's",
       door + " --any-node --user \"$USER\"",
       {{"ENTER", ""}},
       "\r\n" + user + "\r\n\r\n", user + " dropped carrier"},
  };
  for (const auto& recipe : recipes) {
    SCOPED_TRACE(recipe.name);
    const sockaddr_in address = FreeLoopbackPort();
    const std::string port = std::to_string(ntohs(address.sin_port));
    WriteAll(keys / "sshd_config",
             "ListenAddress 127.0.0.1:" + port + "\nHostKey " + (keys / "host").string() +
                 "\nPidFile none\nAuthorizedKeysFile " + (keys / "authorized_keys").string() +
                 "\nPasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\n"
                 "StrictModes no\nPermitRootLogin prohibit-password\nMatch User " + user +
                 "\n    ForceCommand " + recipe.force_command + "\n");
    const fs::path log = keys / "sshd.log";
    const pid_t server = fork();
    if (server == 0) {
      setsid();
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      execl(sshd.c_str(), sshd.c_str(), "-D", "-e", "-f", (keys / "sshd_config").c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    bool listening = false;
    for (int attempt = 0; attempt < 100 && !listening; ++attempt) {
      const int probe = socket(AF_INET, SOCK_STREAM, 0);
      listening = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      close(probe);
      if (!listening) {
        if (waitpid(server, nullptr, WNOHANG) == server) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    if (!listening) {
      kill(server, SIGTERM);
      EndsWithin(server, std::chrono::seconds(5));
      GTEST_SKIP() << "sshd did not start here: " << ReadAll(log);
    }
    const Call call = CallDoor(
        dir_.path(),
        {"/usr/bin/ssh", "-tt", "-i", (keys / "caller").string(), "-p", port, "-o", "BatchMode=yes",
         "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o",
         "LogLevel=ERROR", user + "@127.0.0.1"},
        recipe.steps, SIGHUP);
    EXPECT_TRUE(call.steps_done) << call.seen << call.errors << ReadAll(log);
    // The caller's hang-up reaches the game as a carrier loss.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (ReadAll(Game() / "DB/MORVEK.LOG").find(recipe.log_line) == std::string::npos &&
           Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(ReadAll(Game() / "DB/MORVEK.LOG").find(recipe.log_line), std::string::npos);
    kill(server, SIGTERM);
    EXPECT_TRUE(EndsWithin(server, std::chrono::seconds(10)));
    const std::string drops =
        ReadAll(Game() / "node1/run/DORINFO1.DEF") + ReadAll(Game() / "node2/run/DORINFO1.DEF");
    EXPECT_NE(drops.find(recipe.drop_name), std::string::npos) << drops;
    fs::remove(Game() / "node1/run/DORINFO1.DEF");
    fs::remove(Game() / "node2/run/DORINFO1.DEF");
  }
}

// One system account per caller (SSH per-user accounts): with --group the directories the
// game writes are the group's, setgid, and what a caller's game creates stays writable by
// the next caller's.
TEST_F(DoorTest, CallersAccountsShareTheGameThroughAGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to change owners and run as other accounts";
  const group* users = getgrnam("users");
  if (users == nullptr) GTEST_SKIP() << "no group 'users'";
  const ScriptResult install = Install(Game(), {"--nodes", "2", "--group", "users"});
  ASSERT_EQ(install.exit_code, 0) << install.output;
  for (const char* dir : {"DB", "run", "node1/run", "node2/run"}) {
    struct stat st {};
    ASSERT_EQ(stat((Game() / dir).c_str(), &st), 0) << dir;
    EXPECT_EQ(st.st_gid, users->gr_gid) << dir;
    EXPECT_EQ(st.st_mode & 07777, 02770u) << dir;
  }
  // The directories that hold the programs and the configurations stay root's alone.
  for (const char* dir : {"", "node1", "node2", "ANSI"}) {
    struct stat st {};
    ASSERT_EQ(stat((Game() / dir).c_str(), &st), 0) << dir;
    EXPECT_EQ(st.st_uid, 0u) << dir;
    EXPECT_EQ(st.st_mode & 07777, 0755u) << dir;
  }
  struct stat accounts {};
  ASSERT_EQ(stat((Game() / "accounts").c_str(), &accounts), 0);
  EXPECT_EQ(accounts.st_mode & 0777, 0660u);
  // The callers' accounts may read the configurations, not change them.
  for (const char* config : {"morvek.cfg", "node1/morvek.cfg"}) {
    struct stat st {};
    ASSERT_EQ(stat((Game() / config).c_str(), &st), 0) << config;
    EXPECT_EQ(st.st_mode & 0020, 0u) << config;
  }
  for (fs::path p = Game().parent_path(); p != p.root_path(); p = p.parent_path()) {
    fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
  }
  // A caller's own account in the group (nobody, given the group), on the node he gets.
  const Call call = CallDoor(dir_.path(),
                             {"/usr/sbin/runuser", "-u", "nobody", "-g", "users", "--",
                              (Game() / "morvek-door").string(), "--any-node", "--user",
                              "nobody"},
                             MakeCharacterAndHangUp("nobody"));
  EXPECT_TRUE(call.steps_done) << call.errors << call.seen;
  for (const char* made : {"DB/mail0000.db", "MORVEK.LOG", "node1/run/DORINFO1.DEF"}) {
    struct stat st {};
    ASSERT_EQ(stat((Game() / made).c_str(), &st), 0) << made;
    EXPECT_EQ(st.st_gid, users->gr_gid) << made;
    EXPECT_EQ(st.st_mode & 0060, 0060u) << made;
  }
}

// The guide's socat line as written, on the loopback address and a free port: a caller
// logs in over telnet, and with both nodes taken the next caller is told so.
TEST_F(DoorTest, TheGuidesSocatLineServesTelnetCallers) {
  if (std::system("command -v socat >/dev/null 2>&1") != 0) GTEST_SKIP() << "no socat";
  std::istringstream guide(ReadAll(fs::path(MORVEK_SOURCE_DIR) / "docs/sysop-guide.md"));
  std::string line;
  std::string recipe;
  while (std::getline(guide, line)) {
    if (line.rfind("    socat TCP-LISTEN:", 0) == 0) recipe = line.substr(4);
  }
  ASSERT_NE(recipe, "") << "no socat line in the guide";
  const sockaddr_in address = FreeLoopbackPort();
  const auto replace = [&](const std::string& from, const std::string& to) {
    const std::size_t at = recipe.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << recipe;
    recipe.replace(at, from.size(), to);
  };
  replace("2323", std::to_string(ntohs(address.sin_port)));
  replace("bind=0.0.0.0", "bind=127.0.0.1");
  replace("/srv/morvek/", Game().string() + "/");
  const pid_t socat = fork();
  if (socat == 0) {
    setsid();
    const int null = open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2}) dup2(null, fd);
    execl("/bin/sh", "sh", "-c", ("exec " + recipe).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  {
    TelnetCaller first(address);
    ASSERT_TRUE(first.connected());
    EXPECT_TRUE(first.Await("Name: ", "Robin Hood\r")) << first.seen();
    EXPECT_TRUE(first.Await("New password: ", "sherwood\r"));
    EXPECT_TRUE(first.Await("The same again: ", "sherwood\r"));
    EXPECT_TRUE(first.Await("ENTER"));
    TelnetCaller second(address);
    EXPECT_TRUE(second.Await("Name: "));
    TelnetCaller third(address);
    EXPECT_TRUE(third.Await("Every node is in use, please call again later.")) << third.seen();
    EXPECT_TRUE(third.AwaitClose());
  }
  kill(socat, SIGTERM);
  EXPECT_TRUE(EndsWithin(socat, std::chrono::seconds(10)));
  EXPECT_NE(ReadAll(Game() / "accounts").find("Robin Hood\t$y$"), std::string::npos);
}

// An account file on a full file system: the new account cannot be written, the call stops
// with the error, and the file keeps every account it had.
TEST_F(DoorTest, AFullDiskLosesNoAccount) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to mount a small file system";
  const fs::path full = dir_.path() / "full";
  fs::create_directories(full);
  if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    fs::path path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{full};
  const std::string accounts = "Robin Hood\t" + HashPassword("sherwood").value() + "\t0\n";
  WriteAll(full / "accounts", accounts);
  {
    std::ofstream filler(full / "filler", std::ios::binary);
    const std::string block(1024, 'x');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  const Call call = CallDoor(dir_.path(),
                             {(Game() / "morvek-door").string(), "--login", "--any-node",
                              "--accounts", (full / "accounts").string()},
                             // The caller stays on the line until the game ends the call.
                             Steps(NewAccount("Maid Marian", "greenwood"), std::vector<Step>{{"never sent", ""}}));
  EXPECT_EQ(call.exit_code, 1) << call.errors;
  EXPECT_NE(call.errors.find("Fatal file error 28"), std::string::npos) << call.errors;
  EXPECT_EQ(ReadAll(full / "accounts"), accounts);
}

// socat on the loopback interface, started for one connection with `door_args` for
// morvek-door, and the caller's socket connected to it.
struct SocatCall {
  pid_t socat = -1;
  int caller = -1;
};

SocatCall StartSocat(const fs::path& game, const std::string& door_args) {
  SocatCall call;
  // A port that is free now.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  EXPECT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  close(probe);
  const std::string port = std::to_string(ntohs(address.sin_port));

  call.socat = fork();
  if (call.socat == 0) {
    const int null = open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2}) dup2(null, fd);
    const std::string listen = "TCP-LISTEN:" + port + ",bind=127.0.0.1,reuseaddr";
    const std::string exec = "EXEC:" + (game / "morvek-door").string() + " " + door_args;
    execlp("socat", "socat", listen.c_str(), exec.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int attempt = 0; attempt < 100 && call.caller < 0; ++attempt) {
    call.caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(call.caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(call.caller);
      call.caller = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  EXPECT_GE(call.caller, 0) << "socat never listened on port " << port;
  return call;
}

bool HaveSocat() { return std::system("command -v socat >/dev/null 2>&1") == 0; }

// socat listening on the loopback interface starts the door for each connection.
TEST_F(DoorTest, SocatServesACallerOnTheLoopback) {
  if (!HaveSocat()) GTEST_SKIP() << "no socat";
  SocatCall call = StartSocat(Game(), "--any-node --user Guest");
  ASSERT_GE(call.caller, 0);
  std::string seen;
  int to_game = call.caller;
  EXPECT_TRUE(Converse(to_game, call.caller, kToMenuAndOut, seen)) << seen;
  close(call.caller);
  EXPECT_TRUE(EndsWithin(call.socat, std::chrono::seconds(20))) << "socat outlived its caller";
  EXPECT_NE(ReadAll(Game() / "node1/run/DORINFO1.DEF").find("\r\nGuest\r\n"), std::string::npos);
}

// ---- The caller's connection: telnet, UTF-8, a full house -----------------------------------

// A screen file holding every byte that a caller's terminal shows as a glyph, 32 to a line
// (CR, LF, BS, BEL and ESC are dots), the last line ending in 0xFF, the telnet IAC.
std::string GlyphScreen() {
  std::string screen;
  for (int b = 0; b < 256; ++b) {
    const bool control = b == 7 || b == 8 || b == 10 || b == 13 || b == 27;
    screen += control ? '.' : static_cast<char>(b);
    if (b % 32 == 31) screen += "\r\n";
  }
  return screen;
}

// The caller's screen at the end of each screen (before each ESC[2J) and at the end, as row
// texts; `utf8` when the caller's terminal speaks UTF-8.
std::vector<std::string> ScreensSeen(const std::string& caller, bool utf8) {
  std::vector<std::string> screens;
  testing::CallerScreen screen;
  auto feed = [&](std::string_view bytes) {
    utf8 ? screen.FeedUtf8(bytes) : screen.FeedReceived(bytes);
  };
  auto snap = [&] {
    std::string rows;
    for (int row = 1; row <= testing::CallerScreen::kRows; ++row) rows += screen.Row(row) + "\n";
    screens.push_back(rows);
  };
  std::size_t from = 0;
  for (std::size_t at; (at = caller.find("\033[2J", from + 1)) != std::string::npos; from = at) {
    feed(std::string_view(caller).substr(from, at - from));
    snap();
  }
  feed(std::string_view(caller).substr(from));
  snap();
  return screens;
}

// A telnet client on libtelnet, as a caller's telnet program is: it agrees to the server's
// echo, suppress-go-ahead and binary, and offers its window size and terminal type.
class TelnetClient {
 public:
  explicit TelnetClient(int fd) : fd_(fd), telnet_(telnet_init(kOptions, &OnEvent, 0, this)) {
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_NAWS);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_TTYPE);
  }
  ~TelnetClient() { telnet_free(telnet_); }
  TelnetClient(const TelnetClient&) = delete;
  TelnetClient& operator=(const TelnetClient&) = delete;

  // Typed text, IAC doubled; CR and NUL go as given.
  void Type(std::string_view text) { telnet_send(telnet_, text.data(), text.size()); }
  void ReportWindowSize(int columns, int rows) {
    const char size[4] = {0, static_cast<char>(columns), 0, static_cast<char>(rows)};
    telnet_subnegotiation(telnet_, TELNET_TELOPT_NAWS, size, sizeof size);
  }
  // Reads what arrives within `ms`; false once the server has closed the connection.
  bool Read(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) return false;
    telnet_recv(telnet_, buffer, static_cast<std::size_t>(n));
    return true;
  }
  // Reads until `text` has come after `from`, the connection ends or `limit` passes; returns
  // the end of the text, or npos.
  std::size_t WaitFor(const std::string& text, std::size_t from,
                      std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      const std::size_t at = data.find(text, from);
      if (at != std::string::npos) return at + text.size();
      if (Clock::now() > deadline || !Read(50)) return std::string::npos;
    }
  }
  // Reads until the server closes the connection or `limit` passes.
  void ReadToEnd(std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline && Read(50)) {
    }
  }

  std::string data;  // what the server sent, its telnet commands taken out
  std::vector<std::pair<int, int>> negotiations;  // (WILL/WONT/DO/DONT, option) received

 private:
  static constexpr telnet_telopt_t kOptions[] = {
      {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},  {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
      {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
      {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT}, {-1, 0, 0},
  };
  static void OnEvent(telnet_t*, telnet_event_t* event, void* self) {
    auto& client = *static_cast<TelnetClient*>(self);
    switch (event->type) {
      case TELNET_EV_SEND:
        for (std::size_t done = 0; done < event->data.size;) {
          const ssize_t n = write(client.fd_, event->data.buffer + done, event->data.size - done);
          if (n <= 0) break;
          done += static_cast<std::size_t>(n);
        }
        break;
      case TELNET_EV_DATA:
        client.data.append(event->data.buffer, event->data.size);
        break;
      case TELNET_EV_WILL:
      case TELNET_EV_WONT:
      case TELNET_EV_DO:
      case TELNET_EV_DONT:
        client.negotiations.emplace_back(event->type, event->neg.telopt);
        break;
      default:
        break;
    }
  }
  int fd_;
  telnet_t* telnet_;
};

bool Negotiated(const TelnetClient& client, telnet_event_type_t type, int option) {
  return std::find(client.negotiations.begin(), client.negotiations.end(),
                   std::pair<int, int>(type, option)) != client.negotiations.end();
}

class CallerConnectionTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    // Whichever title screen the game picks, it is the glyph screen.
    for (const char* title : {"ANSI/title1.ans", "ANSI/title2.ans"}) {
      WriteAll(Game() / title, GlyphScreen());
    }
  }
};

// The whole call of a telnet client through socat: the options agreed, a name typed with a
// window-size report in the middle of it and Enter as CR NUL or CR LF, the screen file's
// 0xFF, and the hang-up in the castle a lost carrier like any other.
TEST_F(CallerConnectionTest, TelnetClientBehindSocat) {
  if (!HaveSocat()) GTEST_SKIP() << "no socat";
  SocatCall call = StartSocat(Game(), "--any-node --user Guest --telnet");
  ASSERT_GE(call.caller, 0);
  TelnetClient client(call.caller);
  const std::string nul(1, '\0');

  std::size_t at = client.WaitFor("ENTER", 0);
  ASSERT_NE(at, std::string::npos) << client.data;
  client.Type("\r" + nul);
  const std::size_t menu = client.WaitFor("Compiled Janurary 29, 1996", at);
  ASSERT_NE(menu, std::string::npos) << client.data.substr(at);
  client.Type("p");
  at = client.WaitFor("Character Name", menu);
  ASSERT_NE(at, std::string::npos) << client.data.substr(menu);
  client.Type("mer");
  client.ReportWindowSize(132, 50);
  client.Type("lin\r\n");
  const std::vector<std::pair<std::string, std::string>> rest = {
      {"is that you who enters?", "\r\n"},
      {"impress the babes.", "m"},
      {"ENTER", "\r" + nul},
  };
  for (const auto& [wait_for, keys] : rest) {
    const std::size_t next = client.WaitFor(wait_for, at);
    ASSERT_NE(next, std::string::npos) << wait_for << ": " << client.data.substr(at);
    client.Type(keys);
    at = next;
  }
  ASSERT_NE(client.WaitFor("What is thy wish, master : ", at), std::string::npos)
      << client.data.substr(at);
  close(call.caller);  // the caller hangs up in the castle
  EXPECT_TRUE(EndsWithin(call.socat, std::chrono::seconds(20))) << "socat outlived its caller";

  // Character mode with the server's echo, binary both ways, window size and terminal type
  // taken.
  EXPECT_TRUE(Negotiated(client, TELNET_EV_WILL, TELNET_TELOPT_ECHO));
  EXPECT_TRUE(Negotiated(client, TELNET_EV_WILL, TELNET_TELOPT_SGA));
  EXPECT_TRUE(Negotiated(client, TELNET_EV_WILL, TELNET_TELOPT_BINARY));
  EXPECT_TRUE(Negotiated(client, TELNET_EV_DO, TELNET_TELOPT_BINARY));
  EXPECT_TRUE(Negotiated(client, TELNET_EV_DO, TELNET_TELOPT_NAWS));
  EXPECT_TRUE(Negotiated(client, TELNET_EV_DO, TELNET_TELOPT_TTYPE));
  // The screen file arrives as it is on disk, its 0xFF one byte.
  const std::string screen = GlyphScreen();
  EXPECT_NE(client.data.find(screen.substr(screen.size() - 34)), std::string::npos);
  // The name arrived clean, and the hang-up was a lost carrier with its save and penalty
  // (a new character stands on the store square: a quarter of his cash, and a mail).
  const std::string players = ReadAll(Game() / "DB/players.db");
  EXPECT_NE(players.find("\x06MERLIN"), std::string::npos) << players.substr(0, 40);
  EXPECT_NE(ReadAll(Game() / "DB/MORVEK.LOG").find("Guest dropped carrier"), std::string::npos);
  EXPECT_TRUE(fs::exists(Game() / "DB/mail0000.db"));
}

// One session seen by a CP437 caller and by a UTF-8 caller: the same glyphs on every screen,
// the control range's arrows and the upper half included, and a typed "é" arrives as the
// game's 0x82.
TEST_F(CallerConnectionTest, Utf8CallerSeesWhatACp437CallerSees) {
  auto session = [&](bool utf8) {
    const std::string e_acute = utf8 ? "\xC3\xA9" : "\x82";
    std::vector<std::string> argv = {(Game() / "morvek-door").string(), "--node", "1", "--user",
                                     "Guest"};
    if (utf8) argv.push_back("--utf8");
    std::vector<Step> steps = {{"ENTER", "\r"},
                               {"Compiled Janurary 29, 1996", "p"},
                               {"Character Name", "Ren" + e_acute + "\r"},
                               {"is that you who enters?", ""}};
    if (utf8) {
      steps.back().keys = "\r";
      steps.push_back({"impress the babes.", "m"});
      steps.push_back({"ENTER", "\r"});
      steps.push_back({"What is thy wish, master : ", ""});
    }
    return CallDoor(dir_.path(), argv, steps);
  };
  const Call cp437 = session(false);  // hangs up before the character is made
  const Call utf8 = session(true);
  ASSERT_TRUE(cp437.steps_done) << cp437.errors;
  ASSERT_TRUE(utf8.steps_done) << utf8.errors;

  const std::string asked = "is that you who enters?";
  const std::string cp437_part = cp437.seen.substr(0, cp437.seen.find(asked) + asked.size());
  const std::string utf8_part = utf8.seen.substr(0, utf8.seen.find(asked) + asked.size());
  const std::vector<std::string> cp437_screens = ScreensSeen(cp437_part, false);
  EXPECT_EQ(ScreensSeen(utf8_part, true), cp437_screens);
  // The screens compared do hold the glyphs: the title file and the menu's arrows.
  auto shown = [&](const std::string& text) {
    return std::any_of(cp437_screens.begin(), cp437_screens.end(),
                       [&](const std::string& rows) { return rows.find(text) != std::string::npos; });
  };
  const std::string glyphs = GlyphScreen();
  EXPECT_TRUE(shown(glyphs.substr(34 * 7, 32)));
  EXPECT_TRUE(shown(glyphs.substr(1, 6)));
  EXPECT_TRUE(shown("\x1E" "8\xC4\x1F" "2"));
  EXPECT_NE(utf8_part.find("▲"), std::string::npos);
  EXPECT_EQ(utf8_part.find("\xDB"), std::string::npos) << "no CP437 byte reaches a UTF-8 caller";

  const std::string players = ReadAll(Game() / "DB/players.db");
  EXPECT_NE(players.find("\x04REN\x82"), std::string::npos) << players.substr(0, 40);
}

// Every node taken: whoever calls is told so on his own screen, then the line closes.
TEST_F(CallerConnectionTest, AFullHouseIsToldToTheCallerInEveryMode) {
  if (!HaveSocat()) GTEST_SKIP() << "no socat";
  std::vector<int> held;
  for (const char* node : {"node1", "node2"}) {
    const fs::path lock = Game() / node / "run/.morvek-door.lock";
    held.push_back(open(lock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_EQ(flock(held.back(), LOCK_EX), 0);
  }
  const std::string text = "Every node is in use, please call again later.";
  for (const std::string mode : {"", "--utf8", "--telnet"}) {
    SocatCall call = StartSocat(Game(), "--any-node --user Guest" + (mode.empty() ? "" : " " + mode));
    ASSERT_GE(call.caller, 0);
    TelnetClient client(call.caller);  // a plain caller's bytes pass its reading unchanged
    client.ReadToEnd();
    close(call.caller);
    EXPECT_NE(client.data.find("\r\n" + text + "\r\n"), std::string::npos)
        << mode << ": " << client.data;
    testing::CallerScreen seen(testing::CallerTerminal::kXterm);  // in the game's colours
    seen.ShowBbsScreen();
    seen.FeedReceived(client.data);
    EXPECT_TRUE(seen.Shows(text)) << mode;
    EXPECT_TRUE(EndsWithin(call.socat, std::chrono::seconds(20))) << mode;
  }
  for (int fd : held) close(fd);
  EXPECT_FALSE(fs::exists(Game() / "DB/MORVEK.LOG")) << "no game ran";
}

// A caller whose terminal stops reading in the castle: the game's writes can no longer go
// out, and a minute later the call ends as a lost carrier, with the penalty and the save,
// instead of holding the node until the caller disconnects.
TEST_F(DoorTest, ACallerWhoNeverReadsLosesTheCarrierAfterAMinute) {
  signal(SIGPIPE, SIG_IGN);
  int in[2];
  int out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const std::string door = (Game() / "morvek-door").string();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(in[0], 0);
    dup2(out[1], 1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execl(door.c_str(), door.c_str(), "--node", "1", "--user", "Guest",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  std::string seen;
  std::size_t from = 0;
  for (const Step& step : MakeCharacterAndHangUp("stuck")) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    std::size_t at;
    while ((at = seen.find(step.wait_for, from)) == std::string::npos && Clock::now() < deadline) {
      pollfd p{out[0], POLLIN, 0};
      poll(&p, 1, 50);
      char buffer[4096];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
    }
    ASSERT_NE(at, std::string::npos) << step.wait_for << ": " << seen.substr(from);
    from = at + step.wait_for.size();
    ASSERT_EQ(write(in[1], step.keys.data(), step.keys.size()),
              static_cast<ssize_t>(step.keys.size()));
  }
  // At the level prompt the caller asks for the screen again and again, and reads no more.
  const std::string redraws(200, 'R');
  ASSERT_EQ(write(in[1], redraws.data(), redraws.size()), 200);
  const auto stopped = Clock::now();
  int status = 0;
  EXPECT_TRUE(EndsWithin(pid, std::chrono::seconds(120), &status)) << "the node stayed taken";
  EXPECT_GE(Clock::now() - stopped, std::chrono::seconds(55)) << "a caller gets his minute";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(in[1]);
  close(out[0]);
  EXPECT_NE(ReadAll(Game() / "DB/MORVEK.LOG").find("Guest dropped carrier"), std::string::npos);
  EXPECT_NE(ReadAll(Game() / "DB/players.db").find("\x05STUCK"), std::string::npos);
  EXPECT_TRUE(fs::exists(Game() / "DB/mail0000.db")) << "the store square's penalty mail";
}


// ---- The door's account: what it may write, and what it may not ---------------------------

// Runs `command` with /bin/sh as `account`; its exit status.
int AsAccount(const std::string& account, const std::string& command, std::string* output = nullptr) {
  const fs::path out = fs::temp_directory_path() / ("morvek-as-" + std::to_string(getpid()));
  const std::string line = "/usr/sbin/runuser -u " + account + " -- /bin/sh -c " + Quote(command) +
                           " </dev/null >" + Quote(out) + " 2>&1";
  const int status = std::system(line.c_str());
  if (output != nullptr) *output = ReadAll(out);
  fs::remove(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a command of the system's user tools, a few times when another one holds its lock.
bool UserTool(const std::string& command) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// A game laid out for a door account made for the test, a group of callers' accounts with a
// second caller in it, and a file of root's outside the game that links may name.
class DoorAccountTest : public InstallTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make accounts and change owners";
    if (std::system("command -v useradd >/dev/null && command -v groupadd >/dev/null") != 0) {
      GTEST_SKIP() << "no useradd or groupadd (Debian package passwd)";
    }
    const std::string tag = "mvkt" + std::to_string(getpid());
    group_ = tag + "g";
    door_ = tag + "d";
    caller_ = tag + "c";
    ASSERT_TRUE(UserTool("groupadd --system " + group_));
    made_group_ = true;
    for (const std::string& name : {door_, caller_}) {
      ASSERT_TRUE(UserTool("useradd --system --no-create-home --home-dir /nonexistent "
                           "--shell /usr/sbin/nologin --groups " + group_ + " " + name));
      made_users_.push_back(name);
    }
    // The accounts reach the game directory (the test's folder is its maker's alone).
    fs::permissions(dir_.path(), fs::perms(0755));
    WriteAll(Victim(), "root's own\n");
    fs::permissions(Victim(), fs::perms(0600));
    fs::create_directories(VictimDir());
    WriteAll(VictimDir() / "kept", "root's own\n");
    fs::permissions(VictimDir() / "kept", fs::perms(0600));
    fs::permissions(VictimDir(), fs::perms(0700));
  }
  void TearDown() override {
    for (const std::string& name : made_users_) UserTool("userdel " + name);
    if (made_group_) UserTool("groupdel " + group_);
  }

  fs::path Victim() const { return dir_.path() / "victim"; }
  fs::path VictimDir() const { return dir_.path() / "victim-dir"; }

  // The victims as root left them: contents, modes, owners.
  void ExpectVictimsUntouched() const {
    for (const fs::path& path : {Victim(), VictimDir(), VictimDir() / "kept"}) {
      struct stat st {};
      ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
      EXPECT_EQ(st.st_uid, 0u) << path;
      EXPECT_EQ(st.st_gid, 0u) << path;
      EXPECT_EQ(st.st_mode & 07777, path == VictimDir() ? 0700u : 0600u) << path;
    }
    EXPECT_EQ(ReadAll(Victim()), "root's own\n");
    EXPECT_EQ(ReadAll(VictimDir() / "kept"), "root's own\n");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(VictimDir())) ++entries;
    EXPECT_EQ(entries, 1) << "nothing was written into " << VictimDir();
  }

  // What `account` managed to do to the programs and configurations (and the links and
  // content beside them): write, rename away, unlink, or put a name beside them. Empty when
  // it could do none of it.
  std::string WhatItCouldChange(const std::string& account) const {
    std::string files;
    for (const char* name :
         {"morvek", "morvek-door", "setup", "morvek-data", "morvek-monitor", "morvek.cfg",
          "node1/morvek.cfg", "node2/morvek.cfg", "door.toml", "bbses", "accounts", "MORVEK.LOG",
          "ANSI/ranking.ans", "ANSI/title1.ans"}) {
      files += " " + Quote(Game() / name);
    }
    std::string done;
    AsAccount(account,
              "for f in" + files + "; do\n"
              "  if [ ! -L \"$f\" ] && (: >>\"$f\") 2>/dev/null; then echo \"wrote $f\"; fi\n"
              "  if mv -f \"$f\" \"$f.moved\" 2>/dev/null; then echo \"renamed $f\"; fi\n"
              "  if rm -f \"$f\" 2>/dev/null; then echo \"unlinked $f\"; fi\n"
              "  if ln -s /x \"$f.planted\" 2>/dev/null; then echo \"put a name beside $f\"; fi\n"
              "done",
              &done);
    return done;
  }

  // Whether `account` may make, write and remove files in every place the game writes.
  std::string WhatItCouldNotWrite(const std::string& account) const {
    std::string command;
    for (const char* dir : {"DB", "run", "node1/run", "node2/run"}) {
      const std::string d = Quote(Game() / dir);
      command += "(: >" + d + "/try && rm " + d + "/try) 2>/dev/null || echo " + d + "\n";
    }
    for (const char* file : {"DB/players.db", "DB/mazes.db", "DB/accounts", "DB/ranking.ans"}) {
      const std::string f = Quote(Game() / file);
      command += "(: >>" + f + ") 2>/dev/null || echo " + f + "\n";
    }
    std::string failed;
    AsAccount(account, command, &failed);
    return failed;
  }

  // A call of `account` through the door: `steps` on node `node`.
  Call CallAs(const std::string& account, const std::vector<std::string>& door_args,
              const std::vector<Step>& steps) {
    std::vector<std::string> argv = {"/usr/sbin/runuser", "-u", account, "--",
                                     (Game() / "morvek-door").string()};
    argv.insert(argv.end(), door_args.begin(), door_args.end());
    return CallDoor(dir_.path(), argv, steps);
  }

  std::string group_, door_, caller_;
  bool made_group_ = false;
  std::vector<std::string> made_users_;
};

// A character who leaves from the main menu, the rankings rebuilt on his way out.
const std::vector<Step> kLeaveThroughTheRankings = {
    {"ENTER", "\r"},
    {"Compiled Janurary 29, 1996", "q"},
    {"Would you like to see the Player Rankings", "n"},
    {"Now returning to", "\r"}};

// After `morvek-install --user` and after a later run that adds --group (and no --nodes), the
// door's account and a caller's account in the group write every place the game writes and
// play; neither can change a program or a configuration, and links planted where the later
// run changes owners and modes are not followed.
TEST_F(DoorAccountTest, TheAccountWritesOnlyWhatTheGameWrites) {
  const ScriptResult install = Install(Game(), {"--user", door_, "--nodes", "2"});
  ASSERT_EQ(install.exit_code, 0) << install.output;
  EXPECT_EQ(WhatItCouldChange(door_), "");
  EXPECT_EQ(WhatItCouldNotWrite(door_), "");

  // A whole call as the account: a character made, the hang-up logged and saved.
  const Call first = CallAs(door_, {"--node", "1", "--user", "Guest"}, MakeCharacterAndHangUp("merlin"));
  EXPECT_TRUE(first.steps_done) << first.errors << first.seen;
  EXPECT_NE(ReadAll(Game() / "DB/MORVEK.LOG").find("Guest dropped carrier"), std::string::npos);

  // The account plants links in the places it writes, at the names found there and others.
  ASSERT_EQ(AsAccount(door_, "cd " + Quote(Game()) + " && ln -s " + Quote(Victim()) +
                                 " DB/planted && ln -s " + Quote(Victim()) +
                                 " node1/run/planted && ln -s " + Quote(VictimDir()) +
                                 " run/planted"),
            0);
  const ScriptResult shared = Install(Game(), {"--user", door_, "--group", group_});
  ASSERT_EQ(shared.exit_code, 0) << shared.output;
  ExpectVictimsUntouched();
  // Every node is laid out for the group, though --nodes was not given again.
  const group* callers = getgrnam(group_.c_str());
  ASSERT_NE(callers, nullptr);
  for (const char* dir : {"DB", "run", "node1/run", "node2/run"}) {
    struct stat st {};
    ASSERT_EQ(stat((Game() / dir).c_str(), &st), 0) << dir;
    EXPECT_EQ(st.st_gid, callers->gr_gid) << dir;
    EXPECT_EQ(st.st_mode & 07777, 02770u) << dir;
  }
  for (const char* file : {"DB/players.db", "DB/accounts", "DB/ranking.ans", "DB/MORVEK.LOG"}) {
    struct stat st {};
    ASSERT_EQ(stat((Game() / file).c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_gid, callers->gr_gid) << file;
    EXPECT_EQ(st.st_mode & 0060, 0060u) << file;
  }
  // Nothing of the programs and configurations is the group's to change.
  for (const char* name : {"", "node1", "ANSI", "morvek", "morvek-door", "setup", "morvek.cfg",
                           "node1/morvek.cfg", "node2/morvek.cfg", "door.toml", "bbses"}) {
    struct stat st {};
    ASSERT_EQ(lstat((Game() / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_uid, 0u) << name;
    EXPECT_EQ(st.st_mode & 07022, 0u) << name;
  }
  for (const std::string& account : {door_, caller_}) {
    SCOPED_TRACE(account);
    EXPECT_EQ(WhatItCouldChange(account), "");
    EXPECT_EQ(WhatItCouldNotWrite(account), "");
  }
  // A caller's own account of the group plays on: the character leaves through the rankings,
  // which his game writes anew; what it made, the door's account may change.
  const Call theirs = CallAs(caller_, {"--node", "2", "--user", "Guest"}, kLeaveThroughTheRankings);
  EXPECT_TRUE(theirs.steps_done) << theirs.errors << theirs.seen;
  EXPECT_EQ(theirs.exit_code, 0) << theirs.errors;
  EXPECT_NE(ReadAll(Game() / "ANSI/ranking.ans").find("MERLIN"), std::string::npos);
  EXPECT_EQ(WhatItCouldNotWrite(door_), "");
}

// A game laid out by the previous morvek-install: the game and node directories the door
// account's, the accounts and the log beside the configuration, the drop files and locks in
// the node directories, while the account could plant links anywhere there. Run again, it
// gets the new layout with its players, accounts, log and settings, and no link is followed.
TEST_F(DoorAccountTest, AnOlderLayoutIsBroughtOverWithItsGame) {
  ASSERT_EQ(Install(Game(), {"--user", door_, "--nodes", "2"}).exit_code, 0);
  const Call made = CallAs(door_, {"--login", "--node", "1"},
                           Steps(NewAccount("Robin Hood", "sherwood"), MakeCharacterAndHangUp("robin")));
  ASSERT_TRUE(made.steps_done) << made.errors << made.seen;
  const std::string accounts = ReadAll(Game() / "DB/accounts");
  const std::string log = ReadAll(Game() / "DB/MORVEK.LOG");
  const std::string players = ReadAll(Game() / "DB/players.db");

  // The older layout, as its morvek-install --user left it.
  const passwd* door = getpwnam(door_.c_str());
  ASSERT_NE(door, nullptr);
  for (const char* link : {"accounts", "MORVEK.LOG", "ANSI/ranking.ans"}) fs::remove(Game() / link);
  fs::rename(Game() / "DB/accounts", Game() / "accounts");
  fs::rename(Game() / "DB/MORVEK.LOG", Game() / "MORVEK.LOG");
  fs::rename(Game() / "DB/ranking.ans", Game() / "ANSI/ranking.ans");
  for (const char* dir : {"", "node1", "node2"}) {
    fs::remove_all(Game() / dir / "run");
    for (const char* own : {".morvek-door.lock", "DORINFO1.DEF"}) WriteAll(Game() / dir / own, "");
    for (const char* own : {"", ".morvek-door.lock", "DORINFO1.DEF"}) {
      ASSERT_EQ(chown((Game() / dir / own).c_str(), door->pw_uid, door->pw_gid), 0);
    }
    ConfigRecord config = ConfigIn(Game() / dir);
    config.DropfilePath = Text("./");
    config.LogFile = *dir == '\0' ? Text("MORVEK.LOG") : Text("../MORVEK.LOG");
    if (std::string_view(dir) == "node2") config.StartingCash = 1234;
    const auto bytes = EncodeConfig(config);
    WriteAll(Game() / dir / "morvek.cfg", std::string(bytes.begin(), bytes.end()));
  }
  for (const char* own : {"accounts", "MORVEK.LOG"}) {
    ASSERT_EQ(chown((Game() / own).c_str(), door->pw_uid, door->pw_gid), 0);
  }
  // What the account planted while it could write the game and node directories: links at
  // names the old morvek-install wrote, at a second spelling of the configuration, at the
  // node's own files, and a content directory swapped for a link.
  const std::string victim = Quote(Victim());
  ASSERT_EQ(AsAccount(door_, "cd " + Quote(Game()) + " && ln -s " + victim + " setup.err && ln -s " +
                                 victim + " reset.out && ln -s " + victim + " MORVEK.CFG && ln -sf " +
                                 victim + " node1/.morvek-door.lock && ln -sf " + victim +
                                 " node2/DORINFO1.DEF && mv LEVELS LEVELS.real && ln -s " +
                                 Quote(VictimDir()) + " LEVELS"),
            0);

  const ScriptResult again = Install(Game(), {"--user", door_});
  ASSERT_EQ(again.exit_code, 0) << again.output;
  ExpectVictimsUntouched();
  EXPECT_EQ(WhatItCouldChange(door_), "");
  EXPECT_EQ(WhatItCouldNotWrite(door_), "");
  EXPECT_FALSE(fs::is_symlink(Game() / "LEVELS"));
  EXPECT_EQ(ReadAll(Game() / "LEVELS/castle.dat"), ReadAll(kBuild / "content-out/LEVELS/castle.dat"));
  EXPECT_EQ(ReadAll(Game() / "accounts"), accounts);
  EXPECT_EQ(ReadAll(Game() / "MORVEK.LOG"), log);
  EXPECT_EQ(ReadAll(Game() / "DB/players.db"), players);
  EXPECT_EQ(ConfigIn(Game() / "node2").StartingCash, 1234);
  for (const char* dir : {"", "node1", "node2"}) {
    const ConfigRecord config = ConfigIn(Game() / dir);
    EXPECT_EQ(config.DropfilePath.view(), "./run/") << dir;
    EXPECT_EQ(fs::canonical(Game() / dir / std::string(config.LogFile.view())), fs::canonical(Game() / "DB/MORVEK.LOG"))
        << dir;
    EXPECT_FALSE(fs::exists(Game() / dir / "DORINFO1.DEF")) << dir;
    EXPECT_FALSE(fs::exists(Game() / dir / ".morvek-door.lock")) << dir;
  }
  // Robin comes back to his character and to the mail his hang-up earned.
  const Call back = CallAs(door_, {"--login", "--any-node"},
                           {{"Name: ", "Robin Hood\r"},
                            {"Password: ", "sherwood\r"},
                            {"ENTER", "\r"},
                            {"Compiled Janurary 29, 1996", "p"},
                            {"ENTER", "\r"},
                            {"punishment - young one", ""}});
  EXPECT_TRUE(back.steps_done) << back.errors << back.seen;
  EXPECT_EQ(back.seen.find("Character Name"), std::string::npos);
}


// Root starting the door of a game laid out for an account is told to run it as that
// account before anything is written; a lock that root left behind once stops nobody.
TEST_F(DoorAccountTest, RootIsSentToTheAccountAndItsLeftoverLockIsNoBar) {
  ASSERT_EQ(Install(Game(), {"--user", door_, "--nodes", "1"}).exit_code, 0);
  const Call as_root = CallDoor(dir_.path(), {(Game() / "morvek-door").string(), "--any-node",
                                              "--user", "Guest"},
                                {});
  EXPECT_EQ(as_root.exit_code, 1);
  EXPECT_NE(as_root.errors.find("this game belongs to " + door_ + ": run the door as that account"),
            std::string::npos)
      << as_root.errors;
  EXPECT_FALSE(fs::exists(Game() / "node1/run/.morvek-door.lock"));
  EXPECT_FALSE(fs::exists(Game() / "node1/run/DORINFO1.DEF"));

  WriteAll(Game() / "node1/run/.morvek-door.lock", "");
  fs::permissions(Game() / "node1/run/.morvek-door.lock", fs::perms(0644));
  const Call call = CallAs(door_, {"--any-node", "--user", "Guest"}, kToMenuAndOut);
  EXPECT_TRUE(call.steps_done) << call.errors << call.seen;
  EXPECT_EQ(call.exit_code, 0) << call.errors;
}

}  // namespace
}  // namespace morvek
