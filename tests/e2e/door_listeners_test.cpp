// The ways the guide serves callers without a BBS in front, run as the guide and the package
// have them: the socket units' command lines under systemd-socket-activate (telnet callers,
// and linked BBSes over rlogin), OpenSSH's sshd with the guide's recipes, and socat.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "db/player_record.h"
#include "e2e/door_host.h"
#include "e2e/telnet_client.h"

namespace morvek::e2e {
namespace {

namespace fs = std::filesystem;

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

bool HasSocketActivate() { return HaveCommand("systemd-socket-activate"); }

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
    TelnetClient caller(address);
    ASSERT_TRUE(caller.connected());
    ASSERT_TRUE(caller.Await("Name: ", "Robin Hood\r")) << caller.seen();
    // The server echoes and suppresses go-ahead: the client is in character mode.
    EXPECT_TRUE(caller.Negotiated(TELNET_EV_WILL, TELNET_TELOPT_ECHO));
    EXPECT_TRUE(caller.Negotiated(TELNET_EV_WILL, TELNET_TELOPT_SGA));
    EXPECT_TRUE(caller.Await("New password: ", "sherwood\r"));
    EXPECT_TRUE(caller.Await("The same again: ", "sherwood\r"));
    for (const CallerStep& step : MakeCharacterAndHangUp("robin")) {
      EXPECT_TRUE(caller.Await(step.wait_for, step.keys)) << step.wait_for << caller.seen();
    }
    // The server's echo of the name, not the client's own.
    EXPECT_NE(caller.seen().find("Robin Hood"), std::string::npos);
    EXPECT_EQ(caller.seen().find("sherwood"), std::string::npos);
    caller.HangUp();
  }
  // The hang-up is a carrier loss: logged, and the character saved where he stood.
  EXPECT_TRUE(FileGets(Game() / "DB/MORVEK.LOG", "Robin Hood dropped carrier"));
  EXPECT_NE(ReadAll(Game() / "DB/players.db").find("\x05ROBIN"), std::string::npos);
  // His game writes the log line before it has finished: the nodes are free once it ends.
  for (const char* node : {"node1", "node2"}) {
    EXPECT_TRUE(NodeFreeWithin(Game(), node, std::chrono::seconds(20))) << node;
  }

  {
    SCOPED_TRACE("the nodes filling up");
    TelnetClient first(address);
    ASSERT_TRUE(first.Await("Name: "));
    TelnetClient second(address);
    ASSERT_TRUE(second.Await("Name: "));
    TelnetClient third(address);
    EXPECT_TRUE(third.Await("Every node is in use, please call again later.")) << third.seen();
    EXPECT_TRUE(third.AwaitClose());
    // Those on the nodes play on.
    first.Type("Maid Marian\r");
    EXPECT_TRUE(first.Await("New password: "));
  }
  kill(activator, SIGTERM);
  EXPECT_TRUE(EndsWithin(activator, std::chrono::seconds(10)));
}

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
    const auto deadline = SteadyClock::now() + std::chrono::seconds(20);
    std::size_t at;
    while ((at = seen_.find(text, from_)) == std::string::npos) {
      if (SteadyClock::now() > deadline || !Read()) return false;
    }
    from_ = at + text.size();
    Type(keys);
    return true;
  }
  // Waits for `text`, pressing Enter at each pause ("ENTER") on the way.
  bool AwaitThrough(const std::string& text) {
    const auto deadline = SteadyClock::now() + std::chrono::seconds(20);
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
      if (SteadyClock::now() > deadline || !Read()) return false;
    }
  }
  bool AwaitClose() {
    const auto deadline = SteadyClock::now() + std::chrono::seconds(20);
    while (SteadyClock::now() < deadline) {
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
    EXPECT_TRUE(FileGets(log, std::string(board) + ":Robin Hood dropped carrier")) << ReadAll(log);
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
    EXPECT_TRUE(FileGets(r.listener->errors, r.journal)) << ReadAll(r.listener->errors);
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
  if (!fs::exists(sshd) ||
      !Shell("command -v ssh >/dev/null && command -v ssh-keygen >/dev/null")) {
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
    std::vector<CallerStep> steps;
    std::string drop_name;  // what the node's drop file names
    std::string log_line;   // the hang-up, as the log has it
  } recipes[] = {
      {"a shared account, callers log in to the game",
       door + " --login --any-node",
       {{"Name: ", "Robin Hood\r"},
        {"New password: ", "sherwood\r"},
        {"The same again: ", "sherwood\r"},
        {"ENTER", ""}},
       "\r\nRobin\r\nHood\r\n",
       "Robin Hood dropped carrier"},
      {"an account per caller, the name the account's",
       door + " --any-node --user \"$USER\"",
       {{"ENTER", ""}},
       "\r\n" + user + "\r\n\r\n",
       user + " dropped carrier"},
  };
  for (const auto& recipe : recipes) {
    SCOPED_TRACE(recipe.name);
    const sockaddr_in address = FreeLoopbackPort();
    const std::string port = std::to_string(ntohs(address.sin_port));
    WriteAll(keys / "sshd_config",
             "ListenAddress 127.0.0.1:" + port + "\nHostKey " + (keys / "host").string() +
                 "\nPidFile none\nAuthorizedKeysFile " + (keys / "authorized_keys").string() +
                 "\nPasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\n"
                 "StrictModes no\nPermitRootLogin prohibit-password\nMatch User " +
                 user + "\n    ForceCommand " + recipe.force_command + "\n");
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
    const Call call =
        CallDoor(dir_.path(),
                 {"/usr/bin/ssh", "-tt", "-i", (keys / "caller").string(), "-p", port, "-o",
                  "BatchMode=yes", "-o", "StrictHostKeyChecking=no", "-o",
                  "UserKnownHostsFile=/dev/null", "-o", "LogLevel=ERROR", user + "@127.0.0.1"},
                 recipe.steps, SIGHUP);
    EXPECT_TRUE(call.steps_done) << call.seen << call.errors << ReadAll(log);
    // The caller's hang-up reaches the game as a carrier loss.
    EXPECT_TRUE(FileGets(Game() / "DB/MORVEK.LOG", recipe.log_line));
    kill(server, SIGTERM);
    EXPECT_TRUE(EndsWithin(server, std::chrono::seconds(10)));
    const std::string drops =
        ReadAll(Game() / "node1/run/DORINFO1.DEF") + ReadAll(Game() / "node2/run/DORINFO1.DEF");
    EXPECT_NE(drops.find(recipe.drop_name), std::string::npos) << drops;
    fs::remove(Game() / "node1/run/DORINFO1.DEF");
    fs::remove(Game() / "node2/run/DORINFO1.DEF");
  }
}

// The guide's socat line as written, on the loopback address and a free port: a caller
// logs in over telnet, and with both nodes taken the next caller is told so.
TEST_F(DoorTest, TheGuidesSocatLineServesTelnetCallers) {
  if (!HaveCommand("socat")) GTEST_SKIP() << "no socat";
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
    TelnetClient first(address);
    ASSERT_TRUE(first.connected());
    EXPECT_TRUE(first.Await("Name: ", "Robin Hood\r")) << first.seen();
    EXPECT_TRUE(first.Await("New password: ", "sherwood\r"));
    EXPECT_TRUE(first.Await("The same again: ", "sherwood\r"));
    EXPECT_TRUE(first.Await("ENTER"));
    TelnetClient second(address);
    EXPECT_TRUE(second.Await("Name: "));
    TelnetClient third(address);
    EXPECT_TRUE(third.Await("Every node is in use, please call again later.")) << third.seen();
    EXPECT_TRUE(third.AwaitClose());
  }
  kill(socat, SIGTERM);
  EXPECT_TRUE(EndsWithin(socat, std::chrono::seconds(10)));
  EXPECT_NE(ReadAll(Game() / "accounts").find("Robin Hood\t$y$"), std::string::npos);
}

// socat listening on the loopback interface starts the door for each connection.
TEST_F(DoorTest, SocatServesACallerOnTheLoopback) {
  if (!HaveCommand("socat")) GTEST_SKIP() << "no socat";
  SocatCall call = StartSocat(Game(), "--any-node --user Guest");
  ASSERT_GE(call.caller, 0);
  std::string seen;
  int to_game = call.caller;
  EXPECT_TRUE(Converse(to_game, call.caller, kToMenuAndOut, seen)) << seen;
  close(call.caller);
  EXPECT_TRUE(EndsWithin(call.socat, std::chrono::seconds(20))) << "socat outlived its caller";
  EXPECT_NE(ReadAll(Game() / "node1/run/DORINFO1.DEF").find("\r\nGuest\r\n"), std::string::npos);
}

}  // namespace
}  // namespace morvek::e2e
