// The built door as a BBS runs it, on pipes in a game directory laid out by morvek-install:
//   - write() calls and bytes to the caller per screen (counted under ptrace);
//   - start-up to the first byte the caller sees, and peak resident memory per node;
//   - a connection through morvek-door to the first byte of the screen, over telnet and over
//     rlogin (a linked BBS's handshake);
//   - the CPU an idle caller costs over 10 s at the level prompt, and how often the node wakes
//     up while its caller sits there for 60 s;
//   - the CPU a flood of keys at the log-in's name prompt costs, a megabyte, for a plain, a
//     telnet and a UTF-8 caller;
//   - a whole `morvek RESET` run, from the start of the process to its end;
//   - 50 nodes at once on one database, each a caller creating or loading a character and
//     walking, fighting and shopping for a few hundred keys: total CPU, slowest answer;
//   - 50 callers with characters spread over the ten levels, and all on level 1: key to
//     screen;
//   - the CPU and the system calls of an answered step of a caller on a pty, beside `cat`
//     echoing as many lines of the same size on a pty (the floor).
// Prints one line per figure: name, value, target, separated by tabs.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/syscall.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <termios.h>
#include <vector>

#include "soak/node_driver.h"

namespace morvek::soak {
namespace {

void Row(const std::string& name, const std::string& value, const std::string& target = "") {
  std::printf("%s\t%s\t%s\n", name.c_str(), value.c_str(), target.c_str());
  std::fflush(stdout);
}

std::string Fixed(double v, int digits) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", digits, v);
  return buffer;
}

CallerPlan NewCaller(int who, std::string keys) {
  CallerPlan plan;
  plan.first = "BENCH";
  plan.last = "C" + std::to_string(who);
  plan.character = "RUNNER " + std::to_string(who);
  plan.character_class = "WTM"[who % 3];
  plan.keys = std::move(keys);
  plan.hang_up = HangUp::kCloseInput;
  plan.timeout_ms = 120000;
  return plan;
}

bool Shows(const NodeResult& r, const Exchange& e, const char* text) {
  return r.caller.substr(e.from, e.to - e.from).find(text) != std::string::npos;
}

struct Cost {
  int count = 0, max_writes = 0;
  double writes = 0, bytes = 0;
  void Add(const Exchange& e) {
    ++count;
    writes += e.writes;
    bytes += static_cast<double>(e.to - e.from);
    max_writes = std::max(max_writes, e.writes);
  }
  std::string Text() const {
    if (count == 0) return "not seen";
    return Fixed(writes / count, 1) + " writes (max " + std::to_string(max_writes) + "), " +
           Fixed(bytes / count, 0) + " bytes";
  }
};

struct ScreenCost {
  Cost title, menu, level, step, fight;
};

// One traced caller: a new character walks until he has had a few fights. `args` are the
// program's flags for the caller's connection; `who` numbers the caller.
ScreenCost MeasureScreens(const Installation& install, int who,
                          const std::vector<std::string>& args) {
  std::mt19937 random(11);
  std::string keys = "\r";  // the news
  const std::string walk = "2468";
  for (int i = 0; i < 150; ++i) keys += walk[random() % 4] + std::string("\r");
  CallerPlan plan = NewCaller(who, keys);
  plan.args = args;
  plan.kill_at_write = 1 << 30;  // traced, never killed
  plan.quiet_ms = 40;
  plan.max_wait_ms = 200;
  const NodeResult r = RunNodes(install, {plan}, install.dir() / "morvek")[0];
  ScreenCost cost;
  Cost& title = cost.title;
  Cost& menu = cost.menu;
  Cost& level = cost.level;
  Cost& step = cost.step;
  Cost& fight = cost.fight;
  bool menu_done = false, level_done = false;
  for (const Exchange& e : r.exchanges) {
    if (e.writes < 0 || e.to == e.from) continue;
    if (!menu_done && Shows(r, e, "Compiled Janurary")) {
      menu.Add(e);
      menu_done = true;
    } else if (!menu_done) {
      title.Add(e);  // the title line, the pause and the title screen
    } else if (!level_done && Shows(r, e, "What is thy wish, master") && e.to - e.from > 2000) {
      level.Add(e);
      level_done = true;
    } else if (level_done && (Shows(r, e, "You hit ") || Shows(r, e, "You miss the "))) {
      fight.Add(e);
    } else if (level_done && e.sent.size() == 1 && walk.find(e.sent[0]) != std::string::npos &&
               !Shows(r, e, "\033[2J") && Shows(r, e, "What is thy wish, master")) {
      step.Add(e);
    }
  }
  return cost;
}

void ScreenCosts(const Installation& install) {
  const ScreenCost plain = MeasureScreens(install, 900, {});
  const Cost& title = plain.title;
  Row("writes and bytes: title (its line, the pause, the title screen)",
      Fixed(title.writes, 0) + " writes, " + Fixed(title.bytes, 0) + " bytes", "<= 3 writes");
  Row("writes and bytes: main menu", plain.menu.Text(), "<= 3 writes");
  Row("writes and bytes: full level screen", plain.level.Text(), "<= 3 writes");
  Row("writes and bytes: a step", plain.step.Text(), "<= 3 writes");
  Row("writes and bytes: a fight exchange", plain.fight.Text(), "<= 3 writes");
  // The same walk for a UTF-8 caller and for a telnet client.
  Row("writes and bytes: full level screen, UTF-8 caller (--utf8)",
      MeasureScreens(install, 901, {"--utf8"}).level.Text(), "<= 3 writes");
  Row("writes and bytes: full level screen, telnet caller (--telnet)",
      MeasureScreens(install, 902, {"--telnet"}).level.Text(), "<= 3 writes");
}

// Start-up to the first byte and the memory of a node, over 10 calls one after another.
void StartUp(const Installation& install) {
  std::vector<double> first;
  long rss = 0;
  for (int i = 0; i < 10; ++i) {
    CallerPlan plan = NewCaller(800 + i, "");
    plan.enter_castle = false;
    const NodeResult r = RunNodes(install, {plan}, install.dir() / "morvek")[0];
    if (r.first_byte_ms >= 0) first.push_back(r.first_byte_ms);
    rss = std::max(rss, r.peak_rss_kb);
  }
  std::sort(first.begin(), first.end());
  if (!first.empty()) {
    Row("start-up to the first byte sent (median of 10)",
        Fixed(first[first.size() / 2], 1) + " ms");
  }
  Row("peak resident memory of a node (a short call)", Fixed(rss / 1024.0, 1) + " MB", "< 8 MB");
}

// Milliseconds from the connection to the first byte of the screen: past the telnet
// negotiation (IAC sequences), or past the NUL that answers an rlogin handshake, which the
// caller sends as soon as he has connected. The door runs as a socket unit runs it, through
// morvek-door on the accepted connection. -1 when no screen byte came.
double FirstScreenByteMs(const Installation& install, bool rlogin) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener);
    return -1;
  }
  const int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const auto start = SteadyClock::now();
  if (connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(listener);
    close(caller);
    return -1;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    const int line = accept(listener, nullptr, nullptr);
    dup2(line, STDIN_FILENO);
    dup2(line, STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    setsid();
    const std::string door = (install.dir() / "morvek-door").string();
    if (rlogin) {
      // A loopback link, as a tunnelled BBS's on the listener of its own.
      execl(door.c_str(), door.c_str(), "--rlogin", "--link", "BENCH", "--any-node",
            static_cast<char*>(nullptr));
    } else {
      execl(door.c_str(), door.c_str(), "--telnet", "--user", "BENCH CALLER", "--any-node",
            static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  close(listener);
  const std::string handshake("\0bench\0[BENCH]Caller\0ansi-bbs/38400\0", 36);
  double ms = -1;
  if (!rlogin || write(caller, handshake.data(), handshake.size()) == 36) {
    // Where the reader stands in the door's bytes.
    enum class At { kAnswer, kScreen, kCommand, kOption, kSub, kSubCommand } at =
        rlogin ? At::kAnswer : At::kScreen;
    while (ms < 0) {
      pollfd p{caller, POLLIN, 0};
      std::uint8_t buffer[4096];
      const ssize_t n = poll(&p, 1, 10000) > 0 ? read(caller, buffer, sizeof buffer) : -1;
      if (n <= 0) break;
      for (ssize_t i = 0; i < n && ms < 0; ++i) {
        const std::uint8_t b = buffer[i];
        switch (at) {
          case At::kAnswer:  // one NUL
            at = b == 0 ? At::kScreen : At::kAnswer;
            break;
          case At::kScreen:
            if (!rlogin && b == 0xFF) {
              at = At::kCommand;
            } else {
              ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
            }
            break;
          case At::kCommand:  // after IAC: WILL/WONT/DO/DONT take an option, SB a subnegotiation
            at = b >= 0xFB ? At::kOption : b == 0xFA ? At::kSub : At::kScreen;
            break;
          case At::kOption:
            at = At::kScreen;
            break;
          case At::kSub:
            if (b == 0xFF) at = At::kSubCommand;
            break;
          case At::kSubCommand:
            at = b == 0xF0 ? At::kScreen : At::kSub;
            break;
        }
      }
    }
  }
  close(caller);
  kill(pid, SIGHUP);
  waitpid(pid, nullptr, 0);
  return ms;
}

void FirstScreenByte(const Installation& install) {
  // The linked BBS of the rlogin caller.
  std::ofstream(install.dir() / "bbses") << "BENCH\t127.0.0.1\t50\n";
  std::string cells;
  for (const bool rlogin : {false, true}) {
    std::vector<double> runs;
    for (int i = 0; i < 10; ++i) {
      const double ms = FirstScreenByteMs(install, rlogin);
      if (ms >= 0) runs.push_back(ms);
    }
    std::sort(runs.begin(), runs.end());
    if (!cells.empty()) cells += " / ";
    cells += runs.empty() ? std::string("failed") : Fixed(runs[runs.size() / 2], 1) + " ms";
  }
  Row("connection to the first screen byte through morvek-door, telnet / rlogin (median of 10)",
      cells);
}

// A caller who sits at the level prompt for 10 s.
void Idle(const Installation& install) {
  CallerPlan plan = NewCaller(700, "\r");
  plan.hang_up_delay_us = 10'000'000;
  const NodeResult r = RunNodes(install, {plan}, install.dir() / "morvek")[0];
  Row("CPU while a caller idles 10 s at the level prompt", Fixed(r.idle_cpu_seconds, 4) + " s",
      "< 0.01 s");
}

// A caller who sits at the level prompt for 60 s, well inside the four-minute limit: how
// often the node wakes up meanwhile (its voluntary context switches, each a block and a
// wake-up), with no local screen, as a BBS runs it.
void IdleWakeups(const Installation& install) {
  constexpr int kIdleSeconds = 60;
  CallerPlan plan = NewCaller(701, "\r");
  plan.hang_up_delay_us = kIdleSeconds * 1'000'000;
  plan.timeout_ms = (kIdleSeconds + 60) * 1000;
  const NodeResult r = RunNodes(install, {plan}, install.dir() / "morvek")[0];
  if (r.idle_wakeups < 0) {
    Row("wake-ups per second of a caller idle 60 s at the level prompt", "not measured",
        "<= 0.017 (1 a minute)");
    return;
  }
  Row("wake-ups per second of a caller idle 60 s at the level prompt",
      Fixed(static_cast<double>(r.idle_wakeups) / kIdleSeconds, 3) + " (" +
          std::to_string(r.idle_wakeups) + " in 60 s)",
      "<= 0.017 (1 a minute)");
}

// `printf Y | ./morvek RESET` in the game directory: the whole process, ten mazes and every
// file, median of 5 runs.
void WholeReset(const Installation& install) {
  std::vector<double> runs;
  for (int i = 0; i < 5; ++i) {
    int answer[2];
    if (pipe(answer) != 0) return;
    const auto start = SteadyClock::now();
    const pid_t pid = fork();
    if (pid < 0) return;
    if (pid == 0) {
      dup2(answer[0], STDIN_FILENO);
      close(answer[0]);
      close(answer[1]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      if (chdir(install.dir().c_str()) != 0) _exit(126);
      execl("./morvek", "./morvek", "RESET", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(answer[0]);
    if (write(answer[1], "Y", 1) != 1) return;
    close(answer[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      Row("reset, whole process", "failed");
      return;
    }
    runs.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count());
  }
  std::sort(runs.begin(), runs.end());
  Row("reset, whole process (median of 5)", Fixed(runs[runs.size() / 2], 1) + " ms");
}

// The processor time a running program has used, in seconds.
double CpuSecondsOf(pid_t pid) {
  std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (file == nullptr) return -1;
  char buffer[1024] = {};
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  const std::string stat(buffer, n);
  // After the name's closing ')': state, then 10 fields, then user and system time in ticks.
  unsigned long user = 0, system = 0;
  if (std::sscanf(stat.c_str() + stat.rfind(')') + 2,
                  "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2) {
    return -1;
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Reads from `fd` until what came holds `text`; false when the line ends first.
bool ReadUntil(int fd, std::string& seen, const std::string& text) {
  char buffer[65536];
  while (seen.find(text) == std::string::npos) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// A caller who types `megabytes` MB of one letter at the log-in's name prompt (`--login`, no
// BBS), as fast as the line takes it, on a socket pair as socat hands one over: the node's
// processor time from the prompt until it has read the flood's Enter, a megabyte.
std::string FloodCost(const Installation& install, const std::vector<std::string>& flags,
                      int megabytes) {
  int s[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s) != 0) return "no socket pair";
  install.WriteDropFile(1, "FLOOD", "CALLER");
  const pid_t pid = fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    dup2(s[1], STDIN_FILENO);
    dup2(s[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    if (chdir(install.NodeDir(1).c_str()) != 0) _exit(126);
    const std::string program = (install.dir() / "morvek").string();
    const std::string accounts = (install.dir() / "accounts").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& f : flags) argv.push_back(const_cast<char*>(f.c_str()));
    argv.push_back(const_cast<char*>("--login"));
    argv.push_back(const_cast<char*>(accounts.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(s[1]);
  std::string seen;
  double cpu = -1;
  if (ReadUntil(s[0], seen, "Name: ")) {
    const double before = CpuSecondsOf(pid);
    // A writer of its own, so that the door's echo never waits on this side.
    const pid_t writer = fork();
    if (writer == 0) {
      const std::string block(1 << 20, 'x');
      for (int i = 0; i < megabytes; ++i) {
        for (std::size_t done = 0; done < block.size();) {
          const ssize_t n = write(s[0], block.data() + done, block.size() - done);
          if (n <= 0) _exit(1);
          done += static_cast<std::size_t>(n);
        }
      }
      _exit(write(s[0], "\r", 1) == 1 ? 0 : 1);
    }
    seen.clear();
    if (writer > 0 && ReadUntil(s[0], seen, "A name has at most 35 characters.")) {
      cpu = CpuSecondsOf(pid) - before;
    }
    if (writer > 0) waitpid(writer, nullptr, 0);
  }
  close(s[0]);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  if (cpu < 0) return "failed";
  return Fixed(cpu * 1000.0 / megabytes, 1) + " ms";
}

void FloodAtAPrompt(const Installation& install) {
  constexpr int kMegabytes = 64;
  Row("CPU per MB of a flood typed at the name prompt (--login), plain / telnet / UTF-8",
      FloodCost(install, {}, kMegabytes) + " / " + FloodCost(install, {"--telnet"}, kMegabytes) +
          " / " + FloodCost(install, {"--utf8"}, kMegabytes));
}

// 50 callers at once: 25 come back to characters made beforehand, 25 make new ones.
void FiftyNodes(const Installation& install) {
  std::vector<CallerPlan> first;
  for (int i = 0; i < 25; ++i) first.push_back(NewCaller(i, "\r"));
  RunNodes(install, first, install.dir() / "morvek");
  std::mt19937 random(50);
  std::vector<CallerPlan> plans;
  for (int i = 0; i < 50; ++i) plans.push_back(NewCaller(i, RandomKeys(random, 300, false)));
  const auto start = SteadyClock::now();
  const std::vector<NodeResult> results = RunNodes(install, plans, install.dir() / "morvek");
  const double wall = std::chrono::duration<double>(SteadyClock::now() - start).count();
  double cpu = 0, slowest = 0;
  long rss = 0;
  std::size_t keys = 0;
  std::vector<double> answers;
  int failed = 0;
  for (const NodeResult& r : results) {
    cpu += r.cpu_seconds;
    rss = std::max(rss, r.peak_rss_kb);
    keys += r.keys_sent;
    answers.insert(answers.end(), r.answer_ms.begin(), r.answer_ms.end());
    if (r.exit_code != 0 || r.hung) ++failed;
  }
  std::sort(answers.begin(), answers.end());
  if (!answers.empty()) slowest = answers.back();
  Row("50 nodes: keys typed, wall time", std::to_string(keys) + " keys, " + Fixed(wall, 1) + " s");
  Row("50 nodes: total CPU of all nodes", Fixed(cpu, 2) + " s");
  if (!answers.empty()) {
    Row("50 nodes: key to screen, median / 99th percentile / slowest",
        Fixed(answers[answers.size() / 2], 1) + " / " +
            Fixed(answers[answers.size() * 99 / 100], 1) + " / " + Fixed(slowest, 1) + " ms");
  }
  Row("50 nodes: peak resident memory of a node", Fixed(rss / 1024.0, 1) + " MB", "< 8 MB");
  if (failed > 0) Row("50 nodes: calls that did not end cleanly", std::to_string(failed), "0");
}

// 50 callers with characters at once, twice: spread over the ten levels, and every one on
// level 1, where every save and every step reads and writes the same record of mazes.db.
void OneLevel(const Installation& install) {
  std::vector<CallerPlan> first;
  for (int i = 0; i < 50; ++i) first.push_back(NewCaller(600 + i, "\r"));
  RunNodes(install, first, install.dir() / "morvek");
  const fs::path players = install.dir() / "DB" / "players.db";
  for (const bool spread : {true, false}) {
    // Everyone back on the store square of his level, alive, with a full day of moves.
    std::FILE* file = std::fopen(players.c_str(), "r+b");
    if (file == nullptr) return;
    std::vector<unsigned char> bytes(172);
    for (long n = 0; std::fseek(file, n * 172, SEEK_SET) == 0 &&
                     std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
         ++n) {
      bytes[48] = 1;                                                  // Alive
      bytes[66] = static_cast<unsigned char>(spread ? 1 + n % 10 : 1);  // MazeLevel
      bytes[69] = 38;                                                 // MazeX
      bytes[70] = 10;                                                 // MazeY
      bytes[77] = bytes[79];                                          // Health = MaxHealth
      bytes[78] = bytes[80];
      bytes[88] = 300 % 256;                                          // MovesLeft
      bytes[89] = 300 / 256;
      std::fseek(file, n * 172, SEEK_SET);
      std::fwrite(bytes.data(), 1, bytes.size(), file);
    }
    std::fclose(file);
    std::mt19937 random(60);
    std::vector<CallerPlan> plans;
    for (int i = 0; i < 50; ++i) plans.push_back(NewCaller(600 + i, RandomKeys(random, 300, false)));
    std::vector<double> answers;
    for (const NodeResult& r : RunNodes(install, plans, install.dir() / "morvek")) {
      answers.insert(answers.end(), r.answer_ms.begin(), r.answer_ms.end());
    }
    std::sort(answers.begin(), answers.end());
    if (answers.empty()) continue;
    Row(std::string("50 nodes ") + (spread ? "spread over the ten levels" : "all on level 1") +
            ": key to screen, median / 99th percentile / slowest",
        Fixed(answers[answers.size() / 2], 1) + " / " +
            Fixed(answers[answers.size() * 99 / 100], 1) + " / " + Fixed(answers.back(), 1) +
            " ms");
  }
}


// Puts every character of players.db back on the store square of level 1, alive, with the
// most moves the screen shows, more hit points than a day of fights takes and the strength
// to end a fight in a blow or two.
bool RestoreWalkers(const Installation& install) {
  std::FILE* file = std::fopen((install.dir() / "DB" / "players.db").c_str(), "r+b");
  if (file == nullptr) return false;
  std::vector<unsigned char> bytes(172);
  for (long n = 0; std::fseek(file, n * 172, SEEK_SET) == 0 &&
                   std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
       ++n) {
    bytes[48] = 1;   // Alive
    bytes[66] = 1;   // MazeLevel
    bytes[69] = 38;  // MazeX
    bytes[70] = 10;  // MazeY
    bytes[71] = bytes[73] = 2000 % 256;  // Offense, Defense
    bytes[72] = bytes[74] = 2000 / 256;
    bytes[77] = bytes[79] = 60000 % 256;  // Health, MaxHealth
    bytes[78] = bytes[80] = 60000 / 256;
    bytes[88] = 998 % 256;  // MovesLeft
    bytes[89] = 998 / 256;
    std::fseek(file, n * 172, SEEK_SET);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
  }
  std::fclose(file);
  return true;
}

struct StepCost {
  int steps = 0;
  double cpu_seconds = 0, bytes = 0, syscalls = 0;
  std::map<long, double> by_number;
};

// One call on a pty: a caller with a character walks `kSteps` steps, each followed by
// an Enter (ignored at the level prompt; it attacks when a monster came). Only the steps that
// were answered with the level's prompt and no fight count. Traced, the system calls are
// counted; untraced, the processor time.
constexpr int kSteps = 600;

StepCost WalkOnAPty(const Installation& install, bool traced) {
  StepCost cost;
  if (!RestoreWalkers(install)) return cost;
  // Back and forth between the store and the square west of it, which the maze always
  // leaves open.
  const std::string walk = "46";
  // Under ptrace a system call waits for the tracer's next look: the traced walk is shorter
  // and waits longer for each answer.
  const int steps = traced ? kSteps / 3 : kSteps;
  std::string keys;
  for (int i = 0; i < steps; ++i) keys += walk[i % 2] + std::string("\r");
  CallerPlan plan = NewCaller(500, keys);
  plan.on_pty = true;
  plan.measure_cpu = !traced;
  plan.kill_at_write = traced ? 1 << 30 : 0;
  plan.quiet_ms = traced ? 40 : 10;
  plan.max_wait_ms = traced ? 100 : 15;
  const NodeResult r = RunNodes(install, {plan}, install.dir() / "morvek")[0];
  bool level_seen = false;
  for (const Exchange& e : r.exchanges) {
    if (!level_seen) {
      level_seen = Shows(r, e, "What is thy wish, master");  // the first level screen
      continue;
    }
    if (e.sent.size() != 1 || walk.find(e.sent[0]) == std::string::npos || e.to == e.from ||
        !Shows(r, e, "What is thy wish, master") || Shows(r, e, "\033[2J") ||
        Shows(r, e, "COMBAT") || Shows(r, e, "ttack")) {
      continue;
    }
    ++cost.steps;
    cost.bytes += static_cast<double>(e.to - e.from);
    cost.cpu_seconds += std::max(0.0, e.cpu_seconds);
    cost.syscalls += std::max(0, e.syscalls);
    for (const auto& [number, count] : e.syscalls_by_number) cost.by_number[number] += count;
  }
  return cost;
}

// `cat` on a raw pty, as the caller's line, echoing `lines` lines of `size` bytes one at a
// time: its processor time a line.
double CatFloorSeconds(int lines, std::size_t size) {
  int master = -1, slave = -1;
  termios raw{};
  cfmakeraw(&raw);
  if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    close(master);
    close(slave);
    execlp("cat", "cat", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  std::string line(size - 2, 'x');
  line += "\r\n";
  const auto cpu_now = [pid] {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = -1;
    in >> ns;
    return ns / 1e9;
  };
  // The first line lets cat start up before the count begins.
  std::string seen;
  double before = -1;
  for (int i = 0; i <= lines; ++i) {
    if (i == 1) before = cpu_now();
    if (write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
    std::size_t got = 0;
    char buffer[4096];
    while (got < line.size()) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  const double cpu = cpu_now() - before;
  close(master);
  kill(pid, SIGHUP);
  waitpid(pid, nullptr, 0);
  return before < 0 ? -1 : cpu / lines;
}

std::string SyscallName(long number) {
  switch (number) {
    case SYS_read: return "read";
    case SYS_write: return "write";
    case SYS_poll: return "poll";
    case SYS_ppoll: return "ppoll";
    case SYS_openat: return "openat";
    case SYS_close: return "close";
    case SYS_fstat: return "fstat";
    case SYS_newfstatat: return "stat";
    case SYS_lseek: return "lseek";
    case SYS_pread64: return "pread";
    case SYS_pwrite64: return "pwrite";
    case SYS_fcntl: return "fcntl";
    case SYS_ioctl: return "ioctl";
    case SYS_setitimer: return "setitimer";
    case SYS_clock_gettime: return "clock_gettime";
    case SYS_rt_sigprocmask: return "sigprocmask";
    default: return "#" + std::to_string(number);
  }
}

// A step of a caller with a character on a pty, as a BBS runs doors on ptys: the node's CPU
// a step, beside cat's on a pty echoing a line of the step's size (the floor), and the
// system calls a step makes (under ptrace, in a run of their own).
void StepOnAPty(const Installation& install) {
  CallerPlan make = NewCaller(500, "\r");
  RunNodes(install, {make}, install.dir() / "morvek");
  const StepCost timed = WalkOnAPty(install, false);
  const StepCost traced = WalkOnAPty(install, true);
  if (timed.steps == 0 || traced.steps == 0) {
    Row("CPU of an answered step on a pty", "not measured");
    return;
  }
  const double step = timed.cpu_seconds / timed.steps;
  const double floor = CatFloorSeconds(timed.steps, static_cast<std::size_t>(timed.bytes / timed.steps));
  Row("CPU of an answered step on a pty (" + std::to_string(timed.steps) + " steps) / cat echoing a line of its size (" +
          Fixed(timed.bytes / timed.steps, 0) + " bytes) on a pty, ratio",
      Fixed(step * 1e6, 1) + " us / " + Fixed(floor * 1e6, 1) + " us, " + Fixed(step / floor, 1),
      "<= 30 us");
  std::vector<std::pair<double, long>> counts;
  for (const auto& [number, count] : traced.by_number) counts.push_back({count, number});
  std::sort(counts.rbegin(), counts.rend());
  std::string parts;
  for (const auto& [count, number] : counts) {
    if (count / traced.steps < 0.05) continue;
    if (!parts.empty()) parts += ", ";
    parts += SyscallName(number) + " " + Fixed(count / traced.steps, 1);
  }
  Row("system calls of an answered step on a pty",
      Fixed(traced.syscalls / traced.steps, 1) + " (" + parts + ")");
}

}  // namespace
}  // namespace morvek::soak

// With the argument `step`, only the rows of a step on a pty.
int main(int argc, char** argv) {
  using namespace morvek::soak;
  if (argc > 1 && std::string(argv[1]) == "step") {
    Installation install(MORVEK_SOURCE_DIR, MORVEK_BUILD_DIR, 1);
    // Kept with MORVEK_BENCH_KEEP set, so that a profile of the run can find the programs.
    install.keep = std::getenv("MORVEK_BENCH_KEEP") != nullptr;
    StepOnAPty(install);
    return 0;
  }
  {
    Installation install(MORVEK_SOURCE_DIR, MORVEK_BUILD_DIR, 50);
    ScreenCosts(install);
    StartUp(install);
    FirstScreenByte(install);
    Idle(install);
    IdleWakeups(install);
    FloodAtAPrompt(install);
    WholeReset(install);
  }
  {
    Installation install(MORVEK_SOURCE_DIR, MORVEK_BUILD_DIR, 50);
    FiftyNodes(install);
  }
  {
    Installation install(MORVEK_SOURCE_DIR, MORVEK_BUILD_DIR, 50);
    OneLevel(install);
  }
  Installation install(MORVEK_SOURCE_DIR, MORVEK_BUILD_DIR, 1);
  StepOnAPty(install);
  return 0;
}
