#include "soak/node_driver.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/pipe_io.h"

namespace morvek::soak {
namespace {

std::string Quote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

double Ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

using morvek::testing::Drain;
using morvek::testing::SetNonBlocking;

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The prompts a caller answers by himself, whatever keys he has left.
struct Answer {
  const char* prompt;
  enum { kName, kEnter, kClass, kMenu, kNo } reply;
};
const Answer kAnswers[] = {
    {"Character Name", Answer::kName},      {"is that you who enters?", Answer::kEnter},
    {"impress the babes.", Answer::kClass}, {"Compiled Janurary 29, 1996", Answer::kMenu},
    {"Player Rankings (Y/n)", Answer::kNo},
};

struct Node {
  const CallerPlan* plan = nullptr;
  NodeResult result;
  int to_game = -1, from_game = -1, errors = -1;
  bool exited = false;
  SteadyClock::time_point started, deadline;
  SteadyClock::time_point key_sent, last_byte;
  bool waiting_answer = false;    // a key is out and its answer not complete
  bool got_output = false;        // output since the last key
  std::size_t answered_upto = 0;  // where the prompt search starts in result.caller
  std::size_t names_given = 0;
  std::string held_name;  // a name held back for the meeting at the name prompt
  bool held_at_name = false, name_released = false;
  bool hung_up = false;
  bool trace_ready = false, in_syscall = false;
  bool menu_seen = false;  // keys are typed only from the main menu on
  int writes_to_caller = 0;
  int syscalls = 0;
  std::map<long, int> syscalls_by_number;
  double cpu_at_key = -1;
  Exchange current;
  double cpu_at_last_key = -1;
  long wakeups_at_last_key = -1;
  SteadyClock::time_point hang_up_at = SteadyClock::time_point::max();
  SteadyClock::time_point close_input_at = SteadyClock::time_point::max();
};

[[noreturn]] void ExecChild(const fs::path& dir, const fs::path& program,
                            const std::vector<std::string>& args, int in_fd, int out_fd,
                            int err_fd, bool traced) {
  setsid();
  // A pty's slave becomes the controlling terminal of the new session.
  if (isatty(in_fd)) ioctl(in_fd, TIOCSCTTY, 0);
  if (traced) {
    // The leak check at exit cannot run under ptrace; a node built with the sanitizers
    // would report that as a failure.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", ((asan ? std::string(asan) + ":" : "") + "detect_leaks=0").c_str(), 1);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);  // the tracer sets its options here
  }
  dup2(in_fd, STDIN_FILENO);
  dup2(out_fd, STDOUT_FILENO);
  dup2(err_fd, STDERR_FILENO);
  for (int fd = 3; fd < 1024; ++fd) close(fd);
  signal(SIGPIPE, SIG_DFL);
  if (chdir(dir.c_str()) != 0) _exit(126);
  const std::string p = program.string();
  std::vector<char*> argv = {const_cast<char*>(p.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(p.c_str(), argv.data());
  _exit(127);
}

void Start(Node& n, const fs::path& dir, const fs::path& program) {
  int in[2], out[2], err[2];
  if (n.plan->on_pty) {
    // One line both ways: the game reads and writes the slave, the caller the master.
    if (openpty(&in[1], &in[0], nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
    out[0] = dup(in[1]);
    out[1] = dup(in[0]);
    fcntl(in[1], F_SETFD, FD_CLOEXEC);
    fcntl(out[0], F_SETFD, FD_CLOEXEC);
  } else if (pipe(in) != 0 || pipe(out) != 0) {
    throw std::runtime_error("pipe");
  }
  if (pipe(err) != 0) throw std::runtime_error("pipe");
  n.started = SteadyClock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) ExecChild(dir, program, n.plan->args, in[0], out[1], err[1], n.plan->kill_at_write > 0);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  n.result.pid = pid;
  n.to_game = in[1];
  n.from_game = out[0];
  n.errors = err[0];
  SetNonBlocking(n.to_game);
  SetNonBlocking(n.from_game);
  SetNonBlocking(n.errors);
  n.deadline = n.started + std::chrono::milliseconds(n.plan->timeout_ms);
  n.last_byte = n.started;
}

void Send(Node& n, const std::string& bytes) {
  n.current.sent += bytes;
  if (n.to_game < 0) return;
  const ssize_t done = write(n.to_game, bytes.data(), bytes.size());
  (void)done;  // a program that has closed its input has hung up by itself
}

// The CPU seconds the program has used so far: its time on a CPU in nanoseconds from
// /proc/<pid>/schedstat, finer than the clock ticks of /proc/<pid>/stat.
double CpuSoFar(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = -1;
  if (!(in >> ns)) return -1;
  return ns / 1e9;
}

// How many times the program has blocked and woken up so far (its voluntary context
// switches); -1 when /proc does not tell.
long WakeupsSoFar(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

void DoHangUp(Node& n) {
  n.hung_up = true;
  if (n.cpu_at_last_key >= 0)
    n.result.idle_cpu_seconds = CpuSoFar(n.result.pid) - n.cpu_at_last_key;
  if (n.wakeups_at_last_key >= 0) {
    const long now = WakeupsSoFar(n.result.pid);
    if (now >= 0) n.result.idle_wakeups = now - n.wakeups_at_last_key;
  }
  switch (n.plan->hang_up) {
    case HangUp::kNone:
      break;
    case HangUp::kCloseInput:
      CloseFd(n.to_game);
      if (n.plan->on_pty) CloseFd(n.from_game);  // a pty hangs up once its master is closed
      break;
    case HangUp::kSignal:
      kill(n.result.pid, SIGHUP);
      break;
    case HangUp::kCloseOutput:
      // The caller's end of the line goes first, while the game may be writing to it; the
      // rest of the line follows a little later, as when a BBS closes the connection.
      CloseFd(n.from_game);
      n.close_input_at = SteadyClock::now() + std::chrono::milliseconds(50);
      break;
    case HangUp::kKill:
      kill(n.result.pid, SIGKILL);
      break;
  }
}

// Answers a prompt that the new output shows; true when it did.
bool AnswerPrompt(Node& n) {
  const std::string& seen = n.result.caller;
  for (const Answer& a : kAnswers) {
    const std::size_t at = seen.find(a.prompt, n.answered_upto);
    if (at == std::string::npos) continue;
    n.answered_upto = at + std::string(a.prompt).size();
    switch (a.reply) {
      case Answer::kName: {
        std::string name = n.plan->character;
        if (n.names_given++ > 0) name += std::to_string(n.names_given);  // the name was taken
        if (n.plan->meet_at_name && !n.name_released) {
          n.held_name = name + "\r";
          n.held_at_name = true;
          break;
        }
        Send(n, name + "\r");
        break;
      }
      case Answer::kEnter:
        Send(n, "\r");
        break;
      case Answer::kClass:
        Send(n, std::string(1, n.plan->character_class));
        break;
      case Answer::kMenu:
        n.menu_seen = true;
        Send(n, n.plan->enter_castle ? "p" : "q");
        break;
      case Answer::kNo:
        Send(n, "n");
        break;
    }
    return true;
  }
  return false;
}

void CloseExchange(Node& n) {
  Exchange& e = n.current;
  e.to = n.result.caller.size();
  // Only what came before the first key is an exchange without a key.
  if (e.sent.empty() && !n.result.exchanges.empty()) return;
  if (e.to > e.from) e.ms = Ms(n.last_byte - n.key_sent);
  if (e.sent.empty()) e.ms = -1;
  if (n.plan->kill_at_write > 0) {
    e.writes = n.writes_to_caller;
    e.syscalls = n.syscalls;
    e.syscalls_by_number = std::move(n.syscalls_by_number);
  }
  // The exchanges share the program's processor time between them without a gap: each one's
  // runs from the reading that ended the one before.
  if (n.plan->measure_cpu) {
    const double now = CpuSoFar(n.result.pid);
    if (now >= 0 && n.cpu_at_key >= 0) e.cpu_seconds = now - n.cpu_at_key;
    n.cpu_at_key = now;
  }
  n.result.exchanges.push_back(e);
  n.writes_to_caller = 0;
  n.syscalls = 0;
  n.syscalls_by_number.clear();
  n.current = Exchange{};
  n.current.from = n.result.caller.size();
}

void Type(Node& n, SteadyClock::time_point now) {
  if (n.hung_up) return;
  // Up to the main menu the caller only answers what he sees with Enter (the title's pause
  // reads no keys and the screen after it swallows those typed ahead).
  const bool pre_menu_silence = !n.menu_seen && !n.got_output;
  if (pre_menu_silence && !n.current.sent.empty()) return;
  CloseExchange(n);
  const bool answered = AnswerPrompt(n);
  n.answered_upto = std::max(
      n.answered_upto, n.result.caller.size() > 64 ? n.result.caller.size() - 64 : std::size_t{0});
  if (!answered && !n.menu_seen) {
    Send(n, "\r");
  } else if (!answered) {
    const CallerPlan& plan = *n.plan;
    if (n.result.keys_sent >= plan.hang_up_after || n.result.keys_sent >= plan.keys.size()) {
      if (plan.hang_up == HangUp::kNone) return;
      n.hang_up_at = now + std::chrono::microseconds(plan.hang_up_delay_us);
      n.cpu_at_last_key = CpuSoFar(n.result.pid);
      n.wakeups_at_last_key = WakeupsSoFar(n.result.pid);
      return;
    }
    Send(n, std::string(1, plan.keys[n.result.keys_sent++]));
    // A hang-up just after a key lands while the game is answering it.
    if (n.result.keys_sent == plan.hang_up_after && plan.hang_up != HangUp::kNone) {
      n.hang_up_at = now + std::chrono::microseconds(plan.hang_up_delay_us);
    }
  }
  n.key_sent = now;
  n.waiting_answer = true;
  n.got_output = false;
}

#if defined(__x86_64__)
// Whether the node's descriptor fd is a file on disk: not the caller's line, standard error,
// the monitor's socket or a pipe such as the sanitizers' runtime writes to probe memory.
bool IsFileOnDisk(pid_t pid, unsigned long long fd) {
  if (fd <= 2) return false;
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/%d/fd/%llu", static_cast<int>(pid), fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  return n > 0 && target[0] == '/' &&
         std::string_view(target, static_cast<std::size_t>(n)).substr(0, 5) != "/dev/";
}

bool ChangesAFile(pid_t pid, const user_regs_struct& regs) {
  switch (regs.orig_rax) {
    case SYS_write:
    case SYS_pwrite64:
    case SYS_writev:
    case SYS_pwritev:
      return IsFileOnDisk(pid, regs.rdi);
    case SYS_rename:
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_ftruncate:
    case SYS_truncate:
    case SYS_unlink:
    case SYS_unlinkat:
    case SYS_fsync:
    case SYS_fdatasync:
      return true;
    default:
      return false;
  }
}
#endif

// A stop of a traced node: counts its file-changing calls, kills it at the chosen one and
// otherwise lets it run on to its next call.
void HandleTraceStop(Node& n, int status) {
#if defined(__x86_64__)
  const pid_t pid = n.result.pid;
  const int sig = WSTOPSIG(status);
  int pass_on = 0;
  if (sig == (SIGTRAP | 0x80)) {
    n.in_syscall = !n.in_syscall;
    if (n.in_syscall) {
      user_regs_struct regs{};
      ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
      if ((regs.orig_rax == SYS_write || regs.orig_rax == SYS_writev) && regs.rdi == 1) {
        ++n.writes_to_caller;
      }
      ++n.syscalls;
      ++n.syscalls_by_number[static_cast<long>(regs.orig_rax)];
      if (ChangesAFile(pid, regs) && ++n.result.file_writes == n.plan->kill_at_write) {
        kill(pid, SIGKILL);
        return;
      }
    }
  } else if (sig == SIGSTOP && !n.trace_ready) {
    ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC);
    n.trace_ready = true;
  } else if (sig == SIGTRAP) {
    // the stop at exec
  } else {
    pass_on = sig;
  }
  ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(pass_on)));
#else
  (void)n;
  (void)status;
#endif
}

void Reap(Node& n, int status, const rusage& usage) {
  n.exited = true;
  if (WIFEXITED(status)) n.result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) n.result.signal = WTERMSIG(status);
  n.result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  n.result.peak_rss_kb = usage.ru_maxrss;
}

}  // namespace

Installation::Installation(const fs::path& source_dir, const fs::path& build_dir, int nodes) {
  std::string pattern = (fs::temp_directory_path() / "morvek-soak-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = fs::path(pattern) / "game";
  const fs::path log = fs::path(pattern) / "install.log";
  const std::string command = Quote((source_dir / "scripts/morvek-install").string()) + " --from " +
                              Quote(build_dir.string()) + " --nodes " + std::to_string(nodes) +
                              " " + Quote(dir_.string()) + " </dev/null >" + Quote(log.string()) +
                              " 2>&1";
  if (std::system(command.c_str()) != 0) {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    throw std::runtime_error("morvek-install failed: " + text.str());
  }
}

Installation::~Installation() {
  if (keep) return;
  std::error_code ignored;
  fs::remove_all(dir_.parent_path(), ignored);
}

void Installation::WriteDropFile(int node, const std::string& first,
                                 const std::string& last) const {
  // Where the node's configuration has the game look for it: its run directory.
  std::ofstream out(NodeDir(node) / "run/DORINFO1.DEF", std::ios::binary | std::ios::trunc);
  for (const std::string& line :
       {std::string("Harbour Lights BBS"), std::string("Sam"), std::string("Sysop"),
        std::string("COM1"), std::string("38400 BAUD,N,8,1"), std::string("0"), first, last,
        std::string("Town"), std::string("1"), std::string("100"), std::string("60")}) {
    out << line << "\r\n";
  }
}

std::vector<NodeResult> RunNodes(const Installation& install, const std::vector<CallerPlan>& plans,
                                 const fs::path& morvek) {
  signal(SIGPIPE, SIG_IGN);
  std::vector<Node> nodes(plans.size());
  for (std::size_t i = 0; i < plans.size(); ++i) {
    nodes[i].plan = &plans[i];
    nodes[i].result.node = static_cast<int>(i + 1);
    install.WriteDropFile(static_cast<int>(i + 1), plans[i].first, plans[i].last);
  }
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    Start(nodes[i], install.NodeDir(static_cast<int>(i + 1)), morvek);
  }

  std::vector<pollfd> fds;
  std::vector<std::pair<Node*, bool>> owners;  // the node, and whether the fd is its errors
  for (;;) {
    fds.clear();
    owners.clear();
    bool running = false;
    for (Node& n : nodes) {
      if (n.from_game >= 0) {
        fds.push_back({n.from_game, POLLIN, 0});
        owners.push_back({&n, false});
      }
      if (n.errors >= 0) {
        fds.push_back({n.errors, POLLIN, 0});
        owners.push_back({&n, true});
      }
      running = running || !n.exited || n.from_game >= 0 || n.errors >= 0;
    }
    if (!running) break;
    poll(fds.data(), fds.size(), 2);
    const auto now = SteadyClock::now();
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      Node& n = *owners[i].first;
      if (owners[i].second) {
        if (!Drain(n.errors, n.result.errors)) CloseFd(n.errors);
        continue;
      }
      const std::size_t before = n.result.caller.size();
      const bool open = Drain(n.from_game, n.result.caller);
      if (n.result.caller.size() > before) {
        if (n.result.first_byte_ms < 0) n.result.first_byte_ms = Ms(now - n.started);
        n.last_byte = now;
        n.got_output = true;
      }
      if (!open) CloseFd(n.from_game);
    }
    for (Node& n : nodes) {
      for (int stops = 0; !n.exited && stops < 10000; ++stops) {
        int status = 0;
        rusage usage{};
        if (wait4(n.result.pid, &status, WNOHANG | __WALL, &usage) != n.result.pid) break;
        if (WIFSTOPPED(status)) {
          HandleTraceStop(n, status);
          continue;
        }
        Reap(n, status, usage);
        CloseFd(n.to_game);
      }
      if (n.exited) {
        // What is left in the pipes is read; the call is over.
        if (n.from_game >= 0 && !Drain(n.from_game, n.result.caller)) CloseFd(n.from_game);
        if (n.errors >= 0 && !Drain(n.errors, n.result.errors)) CloseFd(n.errors);
        continue;
      }
      if (now > n.deadline) {
        n.result.hung = true;
        n.result.errors += "driver: keys " + std::to_string(n.result.keys_sent) + " waiting " +
                           std::to_string(n.waiting_answer) + " output " +
                           std::to_string(n.got_output) + " quiet for " +
                           std::to_string(Ms(now - n.last_byte)) + " ms, hang-up " +
                           (n.hang_up_at == SteadyClock::time_point::max() ? "not due" : "due") +
                           (n.hung_up ? " done" : "") + ", fds " + std::to_string(n.to_game) + " " +
                           std::to_string(n.from_game) + "\n";
        kill(n.result.pid, SIGKILL);
        int status = 0;
        rusage usage{};
        wait4(n.result.pid, &status, 0, &usage);
        Reap(n, status, usage);
        CloseFd(n.to_game);
        continue;
      }
      if (now >= n.close_input_at) CloseFd(n.to_game);
      if (now >= n.hang_up_at && !n.hung_up) {
        DoHangUp(n);
        continue;
      }
      if (n.hung_up || n.hang_up_at != SteadyClock::time_point::max()) continue;
      if (n.held_at_name) continue;
      const bool quiet = now - n.last_byte >= std::chrono::milliseconds(n.plan->quiet_ms);
      if (!n.waiting_answer) {
        // The first key goes once the program has shown something and gone quiet.
        if (n.got_output && quiet) Type(n, now);
        continue;
      }
      if (n.got_output && quiet) {
        if (n.menu_seen) n.result.answer_ms.push_back(Ms(n.last_byte - n.key_sent));
        Type(n, now);
      } else if (!n.got_output &&
                 now - n.key_sent >= std::chrono::milliseconds(n.plan->max_wait_ms)) {
        Type(n, now);
      }
    }
    // The meeting at the name prompt: the held names go once every node that meets there
    // has arrived or ended.
    bool all_met = true, any_held = false;
    for (const Node& n : nodes) {
      if (!n.plan->meet_at_name || n.name_released) continue;
      any_held = any_held || n.held_at_name;
      all_met = all_met && (n.held_at_name || n.exited);
    }
    if (any_held && all_met) {
      for (Node& n : nodes) {
        if (!n.held_at_name) continue;
        n.held_at_name = false;
        n.name_released = true;
        Send(n, n.held_name);
        n.key_sent = now;
        n.waiting_answer = true;
        n.got_output = false;
      }
    }
  }
  std::vector<NodeResult> results;
  for (Node& n : nodes) {
    CloseExchange(n);
    results.push_back(std::move(n.result));
  }
  return results;
}

bool KillAtWriteSupported() {
#if defined(__x86_64__)
  return true;
#else
  return false;
#endif
}

std::string RandomKeys(std::mt19937& random, std::size_t count, bool with_quits) {
  // Weighted: what a caller mostly presses is a step or Enter.
  struct Weighted {
    const char* keys;
    int weight;
  };
  const Weighted table[] = {
      {"2468", 44},     {"\r", 18},  {"EAV", 7}, {"YN", 5},  {"123579", 5},
      {"WBPSTKLDH", 6}, {"OGIR", 4}, {"UM", 2},  {"\b ", 2}, {"Q", with_quits ? 3 : 0},
      {"XZCJF", 2},
  };
  int total = 0;
  for (const Weighted& w : table) total += w.weight;
  std::string keys;
  for (std::size_t i = 0; i < count; ++i) {
    int roll = std::uniform_int_distribution<int>(0, total - 1)(random);
    for (const Weighted& w : table) {
      if (roll < w.weight) {
        const std::string set = w.keys;
        keys += set[std::uniform_int_distribution<std::size_t>(0, set.size() - 1)(random)];
        break;
      }
      roll -= w.weight;
    }
  }
  return keys;
}

}  // namespace morvek::soak
