/*
 * Drives child processes from a single thread and collects what they put out. The waits share one
 * loop: pump each part, test the condition, then poll the descriptors the parts name for at most
 * 10 ms. Output is read and an exit is noticed only inside Pump(), so a part left out of a wait
 * stands still, and a child that fills its pipe meanwhile blocks. Forked children get their
 * descriptors rearranged before the program starts, and the parent closes its copies of their ends
 * so that end of file can arrive. RunMonitorPlainly stands apart: it simply blocks until the
 * program's output ends.
 */
#include "e2e/monitor_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "monitor/node_monitor.h"
#include "platform/forwarding_platform.h"
#include "platform/real_platform.h"
#include "session/game.h"
#include "support/pipe_io.h"

namespace morvek::e2e {
namespace {

std::string Program(const char* name) { return std::string(MORVEK_BIN_DIR) + "/" + name; }

using morvek::testing::Drain;
using morvek::testing::SetNonBlocking;

// Carries on after short writes and interruptions. Any other error ends it quietly with the rest
// unsent, so callers learn of a vanished reader from the process's exit and not from here.
void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Reached on a non-blocking descriptor such as the pseudo-terminal master: wait for room, then
    // try again, without an overall limit.
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Run in a forked child to drop what it inherited. A child that kept the write end of its own
// input pipe would never see that input end. Closing a number that isn't open merely fails.
void CloseFrom(int first) {
  for (int fd = first; fd < 1024; ++fd) close(fd);
}

// The pointers borrow from `program` and `args`, so both must stay alive and unchanged until
// execv. The closing null pointer is how execv finds the end.
std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// A node's platform that also writes its local screen as a frame message to `fd` whenever
// it changed, before each wait and at the end.
class ReportingPlatform : public ForwardingPlatform {
 public:
  ReportingPlatform(Platform& node, int fd) : ForwardingPlatform(node), fd_(fd) {}
  // Sends the last state of the screen. In RunReportingNode the node is declared first and so
  // destroyed last, which keeps it alive here.
  ~ReportingPlatform() override { Report(); }

  void Idle(const std::optional<LocalTime>& until, CommPort* port) override {
    Report();
    ForwardingPlatform::Idle(until, port);
  }
  // The base class's line editor, so that its waits report too.
  std::string ReadLocalLine(std::size_t max_length) override {
    return Platform::ReadLocalLine(max_length);
  }

 private:
  // An unchanged version sends nothing, so repeated waits on a still screen don't fill the pipe.
  void Report() {
    if (screen().Version() == reported_) return;
    reported_ = screen().Version();
    WriteAll(fd_, EncodeFrame(screen()));
  }

  int fd_;
  // Starts at the largest value so that the first Report() differs from a low version count and
  // sends the screen.
  std::uint64_t reported_ = ~0ULL;
};

[[noreturn]] void RunReportingNode(const std::vector<std::string>& args, int report_fd) {
  int code = 1;
  {
    // The real platform of a BBS session, with its monitor.
    RealPlatformOptions options;
    options.caller_on_stdio = true;
    RealPlatform node(options);
    OfferNodeMonitor(node);
    ReportingPlatform platform(node, report_fd);
    code = RunMorvek(args, platform);
  }
  // Skips the exit handlers and buffered output this fork copied from the test process. _exit runs
  // no destructors either, hence the block above: the platform has sent its last report by now.
  _exit(code);
}

// A normal exit gives 0 to 255, so -1 can't be mistaken for one; it stands for an end by signal.
int WaitStatusCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

// The condition is tested after pumping and before the clock, so a result that arrives on the last
// pass still counts, and even a timeout of 0 pumps once.
bool Until(const std::function<bool()>& done, const std::vector<Part*>& parts, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    for (Part* part : parts) part->Pump();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Gathered afresh on each pass, because a pump may have closed a descriptor.
    std::vector<pollfd> fds;
    for (Part* part : parts) part->AddFds(fds);
    // The poll only saves spinning; children that end are noticed on the next pass.
    poll(fds.data(), static_cast<nfds_t>(fds.size()), 10);
  }
}

Node::Node(const std::string& dir, Kind kind, std::vector<std::string> args) : dir_(dir) {
  // Typing to a node that has ended must give a write error, not kill the test. The setting holds
  // for the whole test process.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2], report[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0 || pipe(report) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // Asks for 1 MiB so the node can report many screens while the test isn't pumping. The result is
  // not checked: with a smaller pipe the node just blocks sooner.
  fcntl(report[1], F_SETPIPE_SZ, 1 << 20);
  const std::string program = Program("morvek");
  const std::vector<char*> argv = Argv(program, args);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    setsid();  // no controlling terminal, as under a BBS that hands over pipes
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Comes last because in[0] may itself be descriptor 3; by now it has been copied to 0.
    dup2(report[1], 3);
    CloseFrom(4);
    // An ignored signal stays ignored across exec, so the default is put back for the program.
    signal(SIGPIPE, SIG_DFL);
    // 126 here and 127 after a failed execv show up in exit_code() as a node that never started.
    if (chdir(dir.c_str()) != 0) _exit(126);
    // Doesn't return, so what follows is for kBuilt only. There descriptor 3 is closed, and the
    // parent sees the report pipe end at once.
    if (kind == Kind::kReporting) RunReportingNode(args, 3);
    close(3);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // While the parent held these ends, out, err and report would never reach end of file and
  // WaitForExit() would run into its deadline.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  close(report[1]);
  in_fd_ = in[1];
  out_fd_ = out[0];
  err_fd_ = err[0];
  report_fd_ = report[0];
  // Draining must return when a pipe is empty. The input end stays blocking, so Type() waits until
  // the pipe has taken all the bytes.
  SetNonBlocking(out_fd_);
  SetNonBlocking(err_fd_);
  SetNonBlocking(report_fd_);
}

// Signals only a child not yet reaped, since a reaped pid may already belong to another process.
// The blocking waitpid leaves no zombie behind.
Node::~Node() {
  if (!exited_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  for (int fd : {in_fd_, out_fd_, err_fd_, report_fd_}) {
    if (fd >= 0) close(fd);
  }
}

std::string Node::SocketPath() const {
  // A node directory laid out with a run directory keeps its socket there.
  const std::string run = dir_ + "/run";
  struct stat st;
  const bool has_run = stat(run.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  return (has_run ? run : dir_) + "/morvek-" + std::to_string(pid_) + ".sock";
}

void Node::Pump() {
  // The caller's output first: the report of a screen was written before the screen's bytes
  // went out, so what is read after them is at least as new.
  if (out_fd_ >= 0 && !Drain(out_fd_, caller_)) {
    close(out_fd_);
    out_fd_ = -1;
  }
  if (err_fd_ >= 0 && !Drain(err_fd_, errors_)) {
    close(err_fd_);
    err_fd_ = -1;
  }
  if (report_fd_ >= 0) {
    std::string bytes;
    if (!Drain(report_fd_, bytes)) {
      close(report_fd_);
      report_fd_ = -1;
    }
    // Fed even when the pipe has just ended, so bytes that came with the last drain still count. A
    // payload that doesn't decode is passed over and not counted.
    reports_reader_.Feed(bytes);
    while (auto message = reports_reader_.Next()) {
      if (auto frame = DecodeFramePayload(message->payload)) {
        ApplyFrame(*frame, screen_);
        ++reports_;
      }
    }
  }
  Reap();
}

void Node::AddFds(std::vector<pollfd>& fds) const {
  for (int fd : {out_fd_, err_fd_, report_fd_}) {
    if (fd >= 0) fds.push_back({fd, POLLIN, 0});
  }
}

// Uses wait4 because it also hands over the processor time. For 1 s 200000 us of user and 0 s
// 50000 us of system time the sum is 1 + 250000 / 1e6 = 1.25.
void Node::Reap() {
  if (exited_) return;
  int status = 0;
  rusage usage{};
  if (wait4(pid_, &status, WNOHANG, &usage) != pid_) return;
  cpu_seconds_ = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  exited_ = true;
  exit_code_ = WaitStatusCode(status);
  signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

void Node::Type(const std::string& bytes) {
  if (in_fd_ >= 0) WriteAll(in_fd_, bytes);
}

// Closes the parent's only write end, so the node reads end of file, as when a caller hangs up.
// Later Type() calls do nothing.
void Node::CloseInput() {
  if (in_fd_ >= 0) close(in_fd_);
  in_fd_ = -1;
}

bool Node::WaitForCaller(const std::string& text, std::initializer_list<Part*> others) {
  std::vector<Part*> parts{this};
  parts.insert(parts.end(), others.begin(), others.end());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
  for (;;) {
    for (Part* part : parts) part->Pump();
    // Searches everything from the mark, not just the new bytes, so text split across two reads is
    // found. Six characters found at 10 move the mark to 16, and the next wait for the same text
    // needs a new occurrence.
    const std::size_t at = caller_.find(text, mark_);
    if (at != std::string::npos) {
      mark_ = at + text.size();
      return true;
    }
    // Exit alone isn't enough to give up: the pipe may still hold output. Once it has ended too,
    // the text can no longer come.
    if (exited_ && out_fd_ < 0) return false;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::vector<pollfd> fds;
    for (Part* part : parts) part->AddFds(fds);
    poll(fds.data(), static_cast<nfds_t>(fds.size()), 10);
  }
}

// Waits for the end of all three pipes as well as the exit, so that on true the collected output,
// errors and reports are complete.
bool Node::WaitForExit(std::initializer_list<Part*> others) {
  std::vector<Part*> parts{this};
  parts.insert(parts.end(), others.begin(), others.end());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
  while (!(exited_ && out_fd_ < 0 && err_fd_ < 0 && report_fd_ < 0)) {
    for (Part* part : parts) part->Pump();
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::vector<pollfd> fds;
    for (Part* part : parts) part->AddFds(fds);
    poll(fds.data(), static_cast<nfds_t>(fds.size()), 10);
  }
  return true;
}

TestMonitor::TestMonitor(const std::string& socket_path)
    : connection_(MonitorConnection::Open(socket_path, &why_)) {}

void TestMonitor::Pump() {
  if (connection_) {
    connection_->WritePending();
    connection_->Receive(screen_);
  }
}

void TestMonitor::AddFds(std::vector<pollfd>& fds) const {
  // A socket whose peer has gone stays readable, so polling it after the end would turn each wait
  // into a busy loop.
  if (connection_ && connection_->state() == MonitorConnection::State::kAttached) {
    fds.push_back({connection_->fd(), POLLIN, 0});
  }
}

// Without a connection the reason comes from the attempt to open it, otherwise from the connection
// itself.
const std::string& TestMonitor::refusal() const {
  return connection_ ? connection_->refusal() : why_;
}

void TestMonitor::Key(std::uint8_t key) {
  if (connection_) connection_->SendKey(key);
}

void TestMonitor::AltC() {
  if (connection_) connection_->SendExtendedKey(0x2E);
}

void TestMonitor::Type(const std::string& keys) {
  for (const char c : keys) Key(static_cast<std::uint8_t>(c));
}

MonitorProgram::MonitorProgram(std::vector<std::string> args, const std::string& cwd) {
  // O_NOCTTY keeps the test from taking this terminal as its own; O_CLOEXEC keeps the master out
  // of programs started later.
  master_fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_fd_ < 0 || grantpt(master_fd_) != 0 || unlockpt(master_fd_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  const std::string slave = ptsname(master_fd_);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  // Set before the fork so the program finds 25 x 80 from its start, the same size the emulator
  // below is given.
  ioctl(master_fd_, TIOCSWINSZ, &size);
  const std::string program = Program("morvek-monitor");
  const std::vector<char*> argv = Argv(program, args);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Only a session leader without a terminal can acquire one, so this must precede the open.
    setsid();
    const int fd = open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
    if (fd < 0) _exit(125);
    ioctl(fd, TIOCSCTTY, 0);
    dup2(fd, 0);
    dup2(fd, 1);
    dup2(fd, 2);
    CloseFrom(3);
    signal(SIGPIPE, SIG_DFL);
    // Fixed values make the output independent of the tester's environment; UTF-8 matches what the
    // emulator decodes.
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  SetNonBlocking(master_fd_);
  vt_ = vterm_new(25, 80);
  vterm_set_utf8(vt_, 1);
  vt_screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(vt_screen_, 1);
}

MonitorProgram::~MonitorProgram() {
  if (!exited_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (master_fd_ >= 0) close(master_fd_);
  // Frees the screen obtained from it too.
  vterm_free(vt_);
}

void MonitorProgram::Pump() {
  if (master_fd_ >= 0) {
    std::string bytes;
    const bool open = Drain(master_fd_, bytes);
    if (!bytes.empty()) {
      output_ += bytes;
      vterm_input_write(vt_, bytes.data(), bytes.size());
    }
    // An end seen while the program runs isn't final, as the terminal can be opened again, so the
    // master is closed only after the exit was noticed.
    if (!open && exited_) {
      close(master_fd_);
      master_fd_ = -1;
    }
  }
  Reap();
}

void MonitorProgram::AddFds(std::vector<pollfd>& fds) const {
  if (master_fd_ >= 0 && !exited_) fds.push_back({master_fd_, POLLIN, 0});
}

void MonitorProgram::Reap() {
  if (exited_) return;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return;
  exited_ = true;
  exit_code_ = WaitStatusCode(status);
}

void MonitorProgram::Type(const std::string& bytes) {
  if (master_fd_ >= 0) WriteAll(master_fd_, bytes);
}

// Rebuilds UTF-8 from each cell's first code point; combining marks are left out. U+00E9 becomes
// C3 A9 and U+2500 becomes E2 94 80. A never-written cell holds 0 and reads as a blank.
std::string MonitorProgram::Row(int row) const {
  std::string text;
  for (int col = 0; col < 80; ++col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(vt_screen_, VTermPos{row - 1, col}, &cell);
    const std::uint32_t c = cell.chars[0] == 0 ? ' ' : cell.chars[0];
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the result is empty.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Text must lie within one row, and blanks at a row's end can't match because Row() trims them.
bool MonitorProgram::Shows(const std::string& utf8) const {
  for (int row = 1; row <= 25; ++row) {
    if (Row(row).find(utf8) != std::string::npos) return true;
  }
  return false;
}

bool MonitorProgram::WaitForExit(std::initializer_list<Part*> others) {
  std::vector<Part*> parts{this};
  parts.insert(parts.end(), others.begin(), others.end());
  return Until([&] { return exited_; }, parts);
}

// Only sends the signal; exited() turns true when a later Pump() reaps the program.
void MonitorProgram::Kill() {
  if (!exited_) kill(pid_, SIGKILL);
}

int RunMonitorPlainly(const std::vector<std::string>& args, std::string* output) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  const std::string program = Program("morvek-monitor");
  const std::vector<char*> argv = Argv(program, args);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    // Both streams share one pipe, so `output` holds errors and listing in the order written.
    dup2(out[1], 2);
    CloseFrom(3);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  output->clear();
  char buffer[4096];
  for (;;) {
    // Reads to the end before waiting for the exit: the other way round, a program with more
    // output than the pipe holds would block for good.
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n > 0) {
      output->append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WaitStatusCode(status);
}

std::string ScreenRow(const ScreenBuffer& screen, int row) {
  const auto bytes = screen.RowBytes(row);
  std::string text(bytes.begin(), bytes.end());
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string ScreenDifference(const ScreenBuffer& a, const ScreenBuffer& b) {
  for (int row = 1; row <= ScreenBuffer::kRows; ++row) {
    for (int col = 1; col <= ScreenBuffer::kColumns; ++col) {
      const Cell& x = a.At(col, row);
      const Cell& y = b.At(col, row);
      // Attributes count too, so the same text in another colour is a difference.
      if (x.ch != y.ch || x.attr != y.attr) {
        return "cell " + std::to_string(col) + "," + std::to_string(row) + ": '" +
               std::string(1, static_cast<char>(x.ch)) + "'/" + std::to_string(x.attr) +
               " against '" + std::string(1, static_cast<char>(y.ch)) + "'/" +
               std::to_string(y.attr) + " in rows\n" + ScreenRow(a, row) + "\n" + ScreenRow(b, row);
      }
    }
  }
  // Turns the window-relative cursor into screen coordinates: window left 5 and WhereX 3 give 5 +
  // 3 - 1 = 7. Screens with different windows are equal if the cursor falls on the same cell.
  const int ax = a.WindowLeft() + a.WhereX() - 1, ay = a.WindowTop() + a.WhereY() - 1;
  const int bx = b.WindowLeft() + b.WhereX() - 1, by = b.WindowTop() + b.WhereY() - 1;
  if (ax != bx || ay != by) {
    return "cursor " + std::to_string(ax) + "," + std::to_string(ay) + " against " +
           std::to_string(bx) + "," + std::to_string(by);
  }
  return "";
}

}  // namespace morvek::e2e
