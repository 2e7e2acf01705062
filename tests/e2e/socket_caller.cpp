/*
 * Starts the program in a child process with one end of a loopback TCP connection as its standard
 * input and output, and drives it from the other end. Whatever the reading methods take in is
 * appended to one buffer, and a search position in it moves past each text that a wait finds.
 * Waits poll in short slices against a steady-clock deadline. Exit code and final resource figures
 * exist only once Ended() has returned true, because that call reaps the child.
 */
#include "e2e/socket_caller.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "support/pipe_io.h"

namespace morvek::e2e {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Clamped at zero because a negative timeout would make `poll` wait without limit.
int MsLeft(SteadyClock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
}

// A connected pair over the loopback on a port the system picks: the caller's end and the
// door's.
void ConnectedPair(int& caller, int& door) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroed port lets `bind` pick a free one, and `getsockname` writes it back into `address`
  // for the `connect` below.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no loopback listener");
  }
  caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // One thread can play both ends: the kernel completes the connection in the listener's queue, so
  // `connect` returns before `accept4` is called.
  if (caller < 0 || connect(caller, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    throw std::runtime_error("no loopback connection");
  }
  door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  close(listener);
  if (door < 0) throw std::runtime_error("accept failed");
}

}  // namespace

SocketCaller::SocketCaller(const GameDir& dir, const std::vector<std::string>& args)
    : errors_path_(dir.path() + "/caller-errors.txt") {
  // A write to a closed connection now fails with EPIPE instead of killing the test process.
  signal(SIGPIPE, SIG_IGN);
  int door = -1;
  ConnectedPair(fd_, door);
  const std::string binary = std::string(MORVEK_BIN_DIR) + "/morvek";
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    setsid();
    const int err = open(errors_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Copies made by `dup2` do not inherit close-on-exec, so these three stay open across `execv`.
    dup2(door, STDIN_FILENO);
    dup2(door, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    // An ignored signal stays ignored across `execv`, so the default is put back for the program.
    signal(SIGPIPE, SIG_DFL);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    // `_exit` keeps the forked copy from running the test process's exit handlers or flushing its
    // buffers.
    _exit(127);
  }
  // While the parent held this copy, the caller would never read an end of input after the program
  // ended.
  close(door);
  testing::SetNonBlocking(fd_);
}

SocketCaller::~SocketCaller() {
  // Once reaped, the process number may belong to another process, so it must not be signalled.
  if (!ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (fd_ >= 0) close(fd_);
}

void SocketCaller::Drain() {
  if (fd_ >= 0) testing::Drain(fd_, received_);
}

bool SocketCaller::WaitFor(const std::string& text, int timeout_ms) {
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // The buffer is searched before any polling, since Send() may already have taken the text in.
    // Starting after the last match lets the same prompt be waited for twice.
    const std::size_t at = received_.find(text, search_from_);
    if (at != std::string::npos) {
      search_from_ = at + text.size();
      return true;
    }
    if (fd_ < 0 || SteadyClock::now() > deadline) return false;
    pollfd p{fd_, POLLIN, 0};
    poll(&p, 1, std::min(MsLeft(deadline), 50));
    if (!testing::Drain(fd_, received_)) {
      // The last read may have brought the text along with the end of the line, so it gets one
      // more look.
      return received_.find(text, search_from_) != std::string::npos;
    }
  }
}

bool SocketCaller::Send(std::string_view bytes, int timeout_ms) {
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
  std::size_t done = 0;
  while (done < bytes.size() && fd_ >= 0) {
    pollfd p{fd_, POLLIN | POLLOUT, 0};
    if (poll(&p, 1, std::min(MsLeft(deadline), 50)) > 0) {
      // Reading between writes keeps the two sides from blocking each other, each with a full
      // buffer that the other does not empty.
      if (p.revents & POLLIN) Drain();
      if (p.revents & POLLOUT) {
        const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        // A write may take only part of the bytes; the next one goes on from `done`.
        if (n > 0) done += static_cast<std::size_t>(n);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      }
      if (p.revents & (POLLERR | POLLHUP)) return false;
    }
    if (SteadyClock::now() > deadline) return false;
  }
  return done == bytes.size();
}

std::size_t SocketCaller::SendWithoutReading(std::string_view bytes, int stuck_ms, int timeout_ms) {
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
  auto moved = SteadyClock::now();
  std::size_t done = 0;
  while (done < bytes.size() && fd_ >= 0 && SteadyClock::now() < deadline) {
    if (SteadyClock::now() - moved > std::chrono::milliseconds(stuck_ms)) break;
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      // Any progress restarts the `stuck_ms` count, so only an unbroken standstill ends the loop
      // early.
      moved = SteadyClock::now();
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      break;
    }
  }
  return done;
}

void SocketCaller::HangUp() {
  if (fd_ >= 0) shutdown(fd_, SHUT_WR);
}

void SocketCaller::CloseUnread() {
  if (fd_ < 0) return;
  close(fd_);
  // With -1 here the other methods leave the descriptor alone and the destructor does not close it
  // again.
  fd_ = -1;
}

bool SocketCaller::Ended(int timeout_ms) {
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms);
  while (!ended_) {
    int status = 0;
    rusage usage{};
    // `wait4` reaps the child and yields its resource use in the same call; WNOHANG keeps the
    // deadline in force.
    const pid_t got = wait4(pid_, &status, WNOHANG, &usage);
    if (got == pid_) {
      ended_ = true;
      if (WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
      cpu_seconds_ = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
      peak_kb_ = usage.ru_maxrss;
      break;
    }
    if (SteadyClock::now() > deadline) return false;
    // A program blocked on a full connection could not end, so its output is taken in while
    // waiting.
    Drain();
    usleep(10000);
  }
  return true;
}

double SocketCaller::CpuSeconds() const {
  if (ended_) return cpu_seconds_;
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), {});
  // The fields after the program's name, which ends at the last ')': state is the first,
  // user time the 12th and system time the 13th, in clock ticks.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  // With 150 user and 50 system ticks at 100 a second, the result is 2.0 seconds.
  for (int i = 1; i <= 13 && fields >> field; ++i) {
    if (i >= 12) ticks += std::stol(field);
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long SocketCaller::PeakKb() const {
  if (ended_) return peak_kb_;
  std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(in, line);) {
    // The label is six characters long; `stol` skips the blanks after it and stops at the unit.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

std::string SocketCaller::Errors() const {
  std::ifstream in(errors_path_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace morvek::e2e
