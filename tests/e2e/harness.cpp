/*
 * Lays out a game directory in a temporary folder, runs the built program in it as a forked child,
 * and feeds it input as its output appears. A run takes a list of steps: the output is searched
 * for a step's text from just past the previous match, and the step's action then sends bytes,
 * ends the input or signals the child. One variant runs to the end on pipes, one is driven by the
 * test call by call, and one uses a pseudo-terminal; all three start the child through ExecChild.
 * Each variant gathers output, exit status and timeout into a result, and hands the caller's
 * stream to RecordCallerStream.
 */
#include "e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "combat/monster_record.h"
#include "db/mazes.h"
#include "support/pipe_io.h"
#include "support/records.h"

namespace morvek::e2e {
namespace {

namespace fs = std::filesystem;

std::string MorvekBinary() { return std::string(MORVEK_BIN_DIR) + "/morvek"; }

// With MORVEK_E2E_RECORD set to a folder, every run's caller stream is kept there as
// <suite>.<test>.<n>, so that the streams of two builds can be compared byte for byte.
void RecordCallerStream(const std::string& caller) {
  const char* folder = std::getenv("MORVEK_E2E_RECORD");
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test there is no name to file the stream under, so nothing is kept.
  if (folder == nullptr || test == nullptr) return;
  static std::string last_test;
  static int count = 0;
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : name) {
    // Parameterized tests have slashes in their names, which would otherwise be taken for folders
    // in the path.
    if (c == '/') c = '_';
  }
  // The number counts runs within one test: its first run ends in ".1", its second in ".2", and a
  // test with another name starts again at 1.
  count = name == last_test ? count + 1 : 1;
  last_test = name;
  std::ofstream(fs::path(folder) / (name + "." + std::to_string(count)), std::ios::binary)
      << caller;
}

using morvek::testing::Drain;
using morvek::testing::SetNonBlocking;

// A write may take only part of the bytes: if 6 of 10 go out, the next turn offers the last 4.
// EPIPE comes back as an error only because the callers ignore SIGPIPE; otherwise the signal would
// end the test process.
void WriteAllTo(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the program has closed its input
    done += static_cast<std::size_t>(n);
  }
}

// Runs only in the forked child and never returns. Failures leave through _exit, so that the
// parent's exit handlers and buffered output, copied by fork, are not run or flushed a second
// time.
[[noreturn]] void ExecChild(const std::string& dir, const std::vector<std::string>& args, int in_fd,
                            int out_fd, int err_fd) {
  setsid();  // no controlling terminal, as under a BBS that hands over pipes
  dup2(in_fd, STDIN_FILENO);
  dup2(out_fd, STDOUT_FILENO);
  dup2(err_fd, STDERR_FILENO);
  // Closes the inherited pipe ends, those of other live nodes included. A child that kept a write
  // end of its own input pipe would never see end of input when the parent closes its side.
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  // An ignored signal stays ignored across exec, so the parent's SIG_IGN would otherwise reach the
  // program.
  signal(SIGPIPE, SIG_DFL);
  if (chdir(dir.c_str()) != 0) _exit(126);
  const std::string binary = MorvekBinary();
  // The pointers refer to the strings in `binary` and `args`, which stay alive until execv
  // replaces the process. The casts are there for execv's signature, and the list has to end in a
  // null pointer.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(binary.c_str(), argv.data());
  _exit(127);
}

}  // namespace

// mkdtemp replaces the X's in place, so the pattern must be a writable string, and only afterwards
// does it hold the real path.
GameDir::GameDir() {
  std::string pattern = (fs::temp_directory_path() / "morvek-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  for (const char* sub : {"DB", "ANSI", "LEVELS", "MONSTER", "NODE1"}) {
    fs::create_directory(fs::path(path_) / sub);
  }
  config = DefaultConfig();
  config.DropfilePath = Text("NODE1\\");
  config.DatabasePath = Text("DB\\");
  config.AnsiPath = Text("ANSI\\");
  config.LevelPath = Text("LEVELS\\");
  config.MonsterPath = Text("MONSTER\\");
  // Matches the single title screen written below; a higher count needs more files in ANSI.
  config.TitleScreenCount = 1;
  WriteConfig();
  Write("DB/mazes.db", "");
  Write("DB/players.db", "");
  Write("ANSI/title1.ans", "\033[1;33mThe gates of the keep stand open\033[0m\r\n");
}

GameDir::~GameDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

// Changes to `config` reach the disk only through this call, so a test that edits it calls this
// before it starts the program.
void GameDir::WriteConfig() {
  const auto bytes = EncodeConfig(config);
  Write("MORVEK.CFG", std::string(bytes.begin(), bytes.end()));
}

void GameDir::Write(const std::string& relative, const std::string& bytes) const {
  std::ofstream out(fs::path(path_) / relative, std::ios::binary | std::ios::trunc);
  out << bytes;
  // The check after the write also catches a failed open, such as a path in a folder that does not
  // exist.
  if (!out) throw std::runtime_error("cannot write " + relative);
}

// A missing file gives nullopt, while an empty one gives an empty string, so a test can tell the
// two apart.
std::optional<std::string> GameDir::Read(const std::string& relative) const {
  std::ifstream in(fs::path(path_) / relative, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool GameDir::Exists(const std::string& relative) const {
  return fs::exists(fs::path(path_) / relative);
}

// Removing a file that is not there is no error.
void GameDir::Remove(const std::string& relative) const { fs::remove(fs::path(path_) / relative); }

void GameDir::WriteDropFile(const std::vector<std::string>& lines, const std::string& eol,
                            const std::string& name) const {
  std::string text;
  for (const std::string& line : lines) text += line + eol;
  Write("NODE1/" + name, text);
}

void WriteHarmlessCastle(const GameDir& dir) {
  const auto bytes = [](const auto& array) { return std::string(array.begin(), array.end()); };
  dir.Write("LEVELS/castle.dat", testing::LevelNamesFile());
  MonsterRecord shade;
  shade.Name = Text("Harmless Shade");
  std::string monsters;
  // Every slot of the level holds the same record, so it makes no difference which monster is met.
  for (int i = 0; i < kMonstersPerLevel; ++i) monsters += bytes(EncodeMonster(shade));
  dir.Write("MONSTER/LEVEL1.DAT", monsters);
}

// The order of the lines carries their meaning: the caller's names are the seventh and eighth of
// twelve. WriteDropFile adds the line ends.
std::vector<std::string> CallerDropFile(const std::string& first, const std::string& last) {
  return {"Harbour Lights BBS",
          "Sam",
          "Sysop",
          "COM1",
          "38400 BAUD,N,8,1",
          "0",
          first,
          last,
          "Town",
          "1",
          "100",
          "60"};
}

// Record n starts at (n - 1) * kSize, so n = 2 copies the bytes from kSize up to 2 * kSize.
// Nothing is checked here: n must be at least 1 and the file must hold n whole records.
PlayerRecord PlayerAt(const std::string& file, int n) {
  std::array<std::uint8_t, PlayerRecord::kSize> bytes{};
  std::copy_n(file.begin() + (n - 1) * PlayerRecord::kSize, PlayerRecord::kSize, bytes.begin());
  return DecodePlayer(bytes);
}

MazeRecord MazeAt(const std::string& file, int n) {
  std::array<std::uint8_t, MazeRecord::kSize> bytes{};
  std::copy_n(file.begin() + (n - 1) * MazeRecord::kSize, MazeRecord::kSize, bytes.begin());
  return DecodeMaze(bytes);
}

Step Send(const std::string& wait_for, const std::string& bytes) {
  return {wait_for, Step::Action::kSend, bytes};
}
Step CloseInput(const std::string& wait_for) { return {wait_for, Step::Action::kCloseInput, {}}; }
Step HangUp(const std::string& wait_for, int signal) {
  return {wait_for, Step::Action::kHangUp, {}, signal};
}

// The texts are matched byte for byte and in this order, so they have to be spelled just as the
// program prints them. The class key goes out without an Enter, unlike the name.
std::vector<Step> MakeCharacter(const std::string& name, const std::string& class_key) {
  return {Send("ENTER", "\r"),
          Send("Compiled Janurary 29, 1996", "p"),
          Send("Character Name", name + "\r"),
          Send("is that you who enters?", "\r"),
          Send("impress the babes.", class_key),
          Send("ENTER", "\r")};
}

RunResult RunMorvekIn(const GameDir& dir, const std::vector<std::string>& args,
                      const std::vector<Step>& steps, int timeout_ms) {
  return RunMorvekIn(dir.path(), args, steps, timeout_ms);
}

RunResult RunMorvekIn(const std::string& dir, const std::vector<std::string>& args,
                      const std::vector<Step>& steps, int timeout_ms) {
  signal(SIGPIPE, SIG_IGN);  // the program may close its input before we write
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) ExecChild(dir, args, in_pipe[0], out_pipe[1], err_pipe[1]);

  // The parent must give up the child's ends. While it held a write end of the output pipes, they
  // would never report end of file and the loop below would run on to its deadline.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  int to_child = in_pipe[1];
  SetNonBlocking(out_pipe[0]);
  SetNonBlocking(err_pipe[0]);

  RunResult result;
  std::size_t next_step = 0;
  std::size_t search_from = 0;
  bool out_open = true, err_open = true, exited = false;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);

  // The exit alone does not end the loop, because output written just before it may still be in
  // the pipes.
  while (!exited || out_open || err_open) {
    // One batch of output can satisfy several steps, so they are taken until one has to wait.
    while (next_step < steps.size()) {
      const Step& step = steps[next_step];
      const std::size_t at = result.caller.find(step.wait_for, search_from);
      if (at == std::string::npos) break;
      // Each match is used up: "ENTER" found at 10 moves the search to 15, and a later step for
      // "ENTER" needs a new one.
      search_from = at + step.wait_for.size();
      if (step.action == Step::Action::kSend && to_child >= 0) {
        WriteAllTo(to_child, step.bytes);
      } else if (step.action == Step::Action::kCloseInput && to_child >= 0) {
        close(to_child);
        to_child = -1;
      } else if (step.action == Step::Action::kHangUp && !exited) {
        kill(pid, step.signal);
      }
      ++next_step;
    }
    if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
    // The deadline covers the whole run, not each step. If the program has ended and only a stream
    // is still open, the loop stops without counting as timed out.
    if (std::chrono::steady_clock::now() > deadline) {
      if (!exited) {
        result.timed_out = true;
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        exited = true;
      }
      Drain(out_pipe[0], result.caller);
      Drain(err_pipe[0], result.errors);
      break;
    }
    // poll skips a negative descriptor, which takes a closed stream out of the wait. The 20 ms
    // limit lets the loop notice an exit or the deadline even when no output comes.
    pollfd fds[2] = {{out_open ? out_pipe[0] : -1, POLLIN, 0},
                     {err_open ? err_pipe[0] : -1, POLLIN, 0}};
    poll(fds, 2, 20);
    if (out_open) out_open = Drain(out_pipe[0], result.caller);
    if (err_open) err_open = Drain(err_pipe[0], result.errors);
  }
  result.steps_done = next_step == steps.size();
  if (to_child >= 0) close(to_child);
  close(out_pipe[0]);
  close(err_pipe[0]);
  // A run killed at the deadline keeps exit code -1 and reports SIGKILL as its signal.
  if (WIFEXITED(status) && !result.timed_out) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  RecordCallerStream(result.caller);
  return result;
}

LiveNode::LiveNode(const GameDir& dir, const std::vector<std::string>& args) {
  signal(SIGPIPE, SIG_IGN);
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) ExecChild(dir.path(), args, in_pipe[0], out_pipe[1], err_pipe[1]);
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  to_child_ = in_pipe[1];
  out_ = out_pipe[0];
  err_ = err_pipe[0];
  SetNonBlocking(out_);
  SetNonBlocking(err_);
}

// A node that was not finished is killed and also waited for, so that no zombie stays behind.
// After Finish only the descriptors are left to close.
LiveNode::~LiveNode() {
  if (!exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  for (int fd : {to_child_, out_, err_}) {
    if (fd >= 0) close(fd);
  }
}

// One turn of the loop shared by WaitFor and Finish: wait for output, take it in, then see whether
// the child has ended. The exit is recorded once, since a reaped child cannot be waited for again.
bool LiveNode::Pump(int wait_ms) {
  pollfd fds[2] = {{out_open_ ? out_ : -1, POLLIN, 0}, {err_open_ ? err_ : -1, POLLIN, 0}};
  poll(fds, 2, wait_ms);
  if (out_open_) out_open_ = Drain(out_, result_.caller);
  if (err_open_) err_open_ = Drain(err_, result_.errors);
  if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
  return out_open_;
}

bool LiveNode::WaitFor(const std::string& text, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Output already received is searched before the deadline or the end of the stream is looked
    // at, so text that came with the program's last words is still found. A failed wait leaves the
    // search position where it was.
    const std::size_t at = result_.caller.find(text, search_from_);
    if (at != std::string::npos) {
      search_from_ = at + text.size();
      return true;
    }
    if (!out_open_ || std::chrono::steady_clock::now() > deadline) return false;
    Pump(20);
  }
}

void LiveNode::Send(const std::string& bytes) {
  if (to_child_ >= 0) WriteAllTo(to_child_, bytes);
}

// The input is left open, so a program still waiting for a key runs until the timeout. It must
// already have been told to leave or been signalled.
RunResult LiveNode::Finish(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!exited_ || out_open_ || err_open_) {
    if (std::chrono::steady_clock::now() > deadline) {
      if (!exited_) {
        result_.timed_out = true;
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
        exited_ = true;
      }
      break;
    }
    Pump(20);
  }
  if (WIFEXITED(status_) && !result_.timed_out) result_.exit_code = WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) result_.signal = WTERMSIG(status_);
  RecordCallerStream(result_.caller);
  return result_;
}

PtyRunResult RunMorvekOnPty(const GameDir& dir, const std::vector<Step>& steps, int timeout_ms,
                            const std::vector<std::string>& args) {
  // O_NOCTTY keeps the terminal from becoming the test process's own controlling terminal.
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  const std::string slave_name = ptsname(master);
  // Held open here as well, so that the terminal's mode can be read after the program ends.
  const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) throw std::runtime_error("no pseudo-terminal slave");
  // Read before the fork, so it is the mode the child starts from.
  termios before{};
  tcgetattr(slave, &before);
  // A terminal window of the size the local screen needs.
  const winsize size{25, 80, 0, 0};
  ioctl(slave, TIOCSWINSZ, &size);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only a session leader without a terminal can acquire one, so this comes before the open. The
    // setsid in ExecChild then fails without effect, and the terminal is kept.
    setsid();
    const int fd = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
    if (fd < 0) _exit(125);
    ioctl(fd, TIOCSCTTY, 0);
    setenv("TERM", "xterm", 1);
    ExecChild(dir.path(), args, fd, fd, fd);
  }
  SetNonBlocking(master);

  PtyRunResult result;
  std::size_t next_step = 0;
  std::size_t search_from = 0;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    while (next_step < steps.size()) {
      const Step& step = steps[next_step];
      const std::size_t at = result.caller.find(step.wait_for, search_from);
      if (at == std::string::npos) break;
      search_from = at + step.wait_for.size();
      // The mode is sampled once, when the first step's text has come; without steps
      // raw_while_running stays false.
      if (next_step == 0) {
        termios now{};
        tcgetattr(slave, &now);
        // Raw here means no line editing, echo, signal keys or extended input, no carriage return
        // translation, bit stripping or flow control, and eight data bits without parity.
        result.raw_while_running = (now.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 &&
                                   (now.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON)) == 0 &&
                                   (now.c_cflag & (CSIZE | PARENB)) == CS8;
      }
      if (step.action == Step::Action::kSend && master >= 0) {
        WriteAllTo(master, step.bytes);
      } else if (step.action == Step::Action::kCloseInput && master >= 0) {
        close(master);  // the BBS hangs the pty up
        master = -1;
      } else if (step.action == Step::Action::kHangUp) {
        kill(pid, step.signal);
      }
      ++next_step;
    }
    // The exit alone ends this loop, unlike the one on pipes: the slave held open here keeps the
    // master from reporting an end.
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    // After a hang-up the master is -1, and poll serves only as a 20 ms pause until the program
    // ends.
    pollfd p{master, POLLIN, 0};
    poll(&p, 1, 20);
    if (master >= 0) Drain(master, result.caller);
  }
  // Takes in what the program wrote between the last turn and its exit.
  if (master >= 0) Drain(master, result.caller);
  result.steps_done = next_step == steps.size();
  termios after{};
  tcgetattr(slave, &after);
  // Compares the four flag words only; control characters and speeds are left out.
  result.restored_after = after.c_iflag == before.c_iflag && after.c_oflag == before.c_oflag &&
                          after.c_cflag == before.c_cflag && after.c_lflag == before.c_lflag;
  close(slave);
  if (master >= 0) close(master);
  if (WIFEXITED(status) && !result.timed_out) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  RecordCallerStream(result.caller);
  return result;
}

}  // namespace morvek::e2e
