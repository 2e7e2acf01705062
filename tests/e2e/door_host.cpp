/*
 * Drives the installed scripts and the door as a caller would, for the end-to-end tests. Install
 * runs morvek-install through RunScript to lay out a game, and CallDoor forks a program on two
 * pipes and hands them to Converse, which waits for expected text, sends keys and then hangs up.
 * EndsWithin reaps the process afterwards, and the transcript, exit code and error output come
 * back in one Call. StartSocat reaches the door over a loopback TCP port instead. The polling
 * helpers give up after a time limit, so a stuck program fails a test rather than blocking it.
 */
#include "e2e/door_host.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace morvek::e2e {

namespace fs = std::filesystem;

const fs::path kScripts = fs::path(MORVEK_SOURCE_DIR) / "scripts";
const fs::path kBuild = MORVEK_BUILD_DIR;

const std::vector<CallerStep> kToMenuAndOut = {
    {"ENTER", "\r"}, {"Compiled Janurary 29, 1996", "q"}, {"Now returning to", "\r"}};

namespace {

// Ends the caller's side of the channel: closes `to_game`, or shuts down the sending half
// when one socket carries both directions.
void HangUpLine(int& to_game, int from_game) {
  // A line already hung up is -1, so repeated calls do nothing.
  if (to_game < 0) return;
  if (to_game == from_game) {
    // Closing a shared socket would also lose what the game still has to say; only the sending
    // half ends here.
    shutdown(to_game, SHUT_WR);
  } else {
    close(to_game);
  }
  to_game = -1;
}

}  // namespace

// A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
// one.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// Wraps a word in single quotes for /bin/sh. A quote inside closes the string, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'.
std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

bool HaveCommand(const std::string& program) {
  return Shell("command -v " + Quote(program) + " >/dev/null 2>&1");
}

ScriptResult RunScript(const std::string& script, const std::vector<std::string>& args,
                       const fs::path& work_dir) {
  std::string command = "cd " + Quote(work_dir) + " && " + Quote(kScripts / script);
  for (const std::string& a : args) command += " " + Quote(a);
  const fs::path output = work_dir / "script-output.txt";
  command += " </dev/null >" + Quote(output) + " 2>&1";
  const int status = std::system(command.c_str());
  ScriptResult result;
  // A script ended by a signal has no exit status, so exit_code keeps its initial value.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.output = ReadAll(output);
  fs::remove(output);
  return result;
}

ScriptResult Install(const fs::path& game, std::vector<std::string> args) {
  args.insert(args.begin(), {"--from", kBuild.string()});
  args.push_back(game.string());
  // Runs in the parent directory because the game directory may not exist yet, and the captured
  // output stays out of it.
  return RunScript("morvek-install", args, game.parent_path());
}

ConfigRecord ConfigIn(const fs::path& dir) {
  const std::string bytes = ReadAll(dir / "morvek.cfg");
  EXPECT_EQ(bytes.size(), ConfigRecord::kSize) << dir;
  // A short file fails the size check above but is still decoded, its missing tail as zeros; bytes
  // beyond kSize are ignored.
  std::array<std::uint8_t, ConfigRecord::kSize> record{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), record.size()), record.begin());
  return DecodeConfig(record);
}

void WriteConfigIn(const fs::path& dir, const ConfigRecord& config) {
  const auto bytes = EncodeConfig(config);
  WriteAll(dir / "morvek.cfg", std::string(bytes.begin(), bytes.end()));
}

// The last step has empty keys: it only waits for the prompt, after which Converse hangs up.
std::vector<CallerStep> MakeCharacterAndHangUp(const std::string& name) {
  return {{"ENTER", "\r"},
          {"Compiled Janurary 29, 1996", "p"},
          {"Character Name", name + "\r"},
          {"is that you who enters?", "\r"},
          {"impress the babes.", "m"},
          {"ENTER", "\r"},
          {"What is thy wish, master : ", ""}};
}

std::vector<CallerStep> NewAccount(const std::string& name, const std::string& password) {
  return {{"Name: ", name + "\r"},
          {"New password: ", password + "\r"},
          {"The same again: ", password + "\r"}};
}

std::vector<CallerStep> BackToThePenaltyMail(const std::string& name, const std::string& password) {
  return {{"Name: ", name + "\r"}, {"Password: ", password + "\r"},
          {"ENTER", "\r"},         {"Compiled Janurary 29, 1996", "p"},
          {"ENTER", "\r"},         {"punishment - young one", ""}};
}

std::string Dorinfo(const std::string& first, const std::string& last) {
  return "Harbour Lights BBS\r\nSam\r\nSysop\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n" + first +
         "\r\n" + last + "\r\nTown\r\n1\r\n100\r\n60\r\n";
}

bool Converse(int& to_game, int from_game, const std::vector<CallerStep>& steps, std::string& seen,
              std::chrono::seconds timeout, pid_t program, int hang_up_signal) {
  // Non-blocking reads let the loop come round to the deadline even while the game is silent.
  fcntl(from_game, F_SETFL, fcntl(from_game, F_GETFL) | O_NONBLOCK);
  const auto deadline = SteadyClock::now() + timeout;
  std::size_t next = 0;
  std::size_t from = 0;
  while (SteadyClock::now() < deadline) {
    while (next < steps.size()) {
      const std::size_t at = seen.find(steps[next].wait_for, from);
      if (at == std::string::npos) break;
      // The next search starts behind this match, so a second "ENTER" step needs a second prompt
      // and cannot be met by the first one.
      from = at + steps[next].wait_for.size();
      const std::string& keys = steps[next++].keys;
      if (to_game >= 0 && write(to_game, keys.data(), keys.size()) < 0) {
        HangUpLine(to_game, from_game);
      }
    }
    if (next == steps.size()) {
      // The signal goes out once, before the line closes: HangUpLine sets to_game to -1, which
      // bars this branch on later rounds. Reading goes on, to collect what the program prints
      // while leaving.
      if (to_game >= 0 && hang_up_signal != 0) kill(program, hang_up_signal);
      HangUpLine(to_game, from_game);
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
  HangUpLine(to_game, from_game);
  // True once every awaited text was seen, even if sending the keys failed because the program had
  // gone.
  return next == steps.size();
}

bool EndsWithin(pid_t pid, std::chrono::seconds limit, int* status) {
  int ignored = 0;
  if (status == nullptr) status = &ignored;
  const auto deadline = SteadyClock::now() + limit;
  // Zero means still running. Past the limit the process is killed and then reaped, so status is
  // filled in that case too.
  while (waitpid(pid, status, WNOHANG) == 0) {
    if (SteadyClock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool NodeFreeWithin(const fs::path& game, const char* node, std::chrono::seconds limit) {
  const fs::path lock = game / node / "run/.morvek-door.lock";
  const auto deadline = SteadyClock::now() + limit;
  for (;;) {
    // Takes the lock itself to learn whether it is free, creating the file if needed; closing the
    // descriptor gives the lock up again.
    const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) close(fd);
    if (free) return true;
    if (SteadyClock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool FileGets(const fs::path& file, const std::string& text) {
  const auto deadline = SteadyClock::now() + std::chrono::seconds(20);
  while (ReadAll(file).find(text) == std::string::npos) {
    if (SteadyClock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

Call CallDoor(const fs::path& dir, const std::vector<std::string>& argv,
              const std::vector<CallerStep>& steps, int hang_up_signal) {
  // Writing to a program that has ended must return an error to Converse, not kill the test
  // process. The child restores the default, since an ignored signal stays ignored across exec.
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
    // Descriptors the test process holds open must not leak into the program.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    signal(SIGPIPE, SIG_DFL);
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // No PATH search is made, so argv[0] must be a path; it is resolved after the chdir to dir.
    execv(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  // While the parent held this write end, reading would never reach end of file.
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

sockaddr_in FreeLoopbackPort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is still zero here, so the kernel picks a free one, which getsockname reads back.
  EXPECT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  close(probe);
  return address;
}

int ConnectSoon(const sockaddr_in& address) {
  // Retries for about five seconds (100 times 50 ms) while the listener starts, with a fresh
  // socket each time.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

SocatCall StartSocat(const fs::path& game, const std::string& door_args) {
  SocatCall call;
  const sockaddr_in address = FreeLoopbackPort();
  const std::string port = std::to_string(ntohs(address.sin_port));
  call.socat = fork();
  if (call.socat == 0) {
    const int null = open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2}) dup2(null, fd);
    const std::string listen = "TCP-LISTEN:" + port + ",bind=127.0.0.1,reuseaddr";
    // socat splits this command at spaces, so door_args may hold several arguments.
    const std::string exec = "EXEC:" + (game / "morvek-door").string() + " " + door_args;
    execlp("socat", "socat", listen.c_str(), exec.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  call.caller = ConnectSoon(address);
  EXPECT_GE(call.caller, 0) << "socat never listened on port " << port;
  return call;
}

void DoorTest::SetUp() { ASSERT_EQ(Install(Game(), {"--nodes", "2"}).exit_code, 0); }

Call DoorTest::Start(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {(Game() / "morvek-door").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  // With no steps, Converse hangs up in its first round, so the door meets end of input at once.
  return CallDoor(dir_.path(), argv, {});
}

void DoorTest::UseStandInGame() {
  // Each start appends its working directory as a line to started-in, beside the script.
  WriteAll(Game() / "morvek", "#!/bin/sh\npwd >>\"$(dirname \"$0\")/started-in\"\n");
  fs::permissions(Game() / "morvek", fs::perms::owner_all);
}

}  // namespace morvek::e2e
