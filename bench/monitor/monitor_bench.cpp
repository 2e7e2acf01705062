// What a monitor attached to a node costs: the built morvek runs as a BBS runs it, and a
// caller who answers each screen at once goes through the same screens twice, once with
// nobody watching and once with a monitor attached that reads every frame. Reported: the
// node's processor time in each run and the difference in per cent (the aim: at most 10),
// the caller's bytes in each run and whether they are the same bytes, the frames the monitor
// got, and the caller's wall time per screen.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "e2e/harness.h"
#include "e2e/monitor_harness.h"

namespace morvek::e2e {
namespace {

constexpr const char* kMenuShown = "Compiled Janurary 29, 1996";
constexpr int kRounds = 150;  // each: two highlight moves, the story screen, the menu again

// A story screen of 20 coloured lines.
std::string StoryScreen() {
  std::string text = "\033[2J";
  for (int line = 1; line <= 19; ++line) {
    text += "\033[1;3" + std::to_string(line % 8) + "mLine " + std::to_string(line) +
            " of the tale: the keep, the stairs and the keys that open them, told at length." +
            "\033[0m\r\n";
  }
  return text + "END OF STORY\r\n";
}

struct Session {
  double cpu_seconds = 0;
  double wall_seconds_per_screen = 0;
  std::string caller;
  int frames = 0;
  bool complete = false;
};

Session RunSession(bool with_monitor) {
  GameDir dir;
  dir.WriteDropFile(CallerDropFile());
  dir.Write("ANSI/story.ans", StoryScreen());
  Session session;
  Node node(dir.path());
  std::unique_ptr<TestMonitor> monitor;
  if (with_monitor) {
    if (!Until([&] { return node.exited() || ::access(node.SocketPath().c_str(), F_OK) == 0; },
               {&node})) {
      return session;
    }
    monitor = std::make_unique<TestMonitor>(node.SocketPath());
  }
  // The monitor reads all the while the caller waits.
  const auto wait = [&](const char* text) {
    return monitor ? node.WaitForCaller(text, {monitor.get()}) : node.WaitForCaller(text);
  };
  if (!wait("ENTER")) return session;
  node.Type("\r");
  if (!wait(kMenuShown)) return session;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) {
    node.Type("28s");
    if (!wait("END OF STORY") || !wait("ENTER")) return session;
    node.Type("\r");
    if (!wait(kMenuShown)) return session;
  }
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  session.wall_seconds_per_screen = spent.count() / (2.0 * kRounds);
  node.Type("q");
  if (!wait("Now returning to")) return session;
  node.Type("\r");
  if (!(monitor ? node.WaitForExit({monitor.get()}) : node.WaitForExit())) return session;
  if (monitor) {
    Until([&] { return monitor->state() != MonitorConnection::State::kAttached; }, {monitor.get()});
    session.frames = monitor->frames();
  }
  session.cpu_seconds = node.cpu_seconds();
  session.caller = node.caller();
  session.complete = node.exit_code() == 0;
  return session;
}

void BM_MonitorAttached(benchmark::State& state) {
  double cpu_without = 0, cpu_with = 0, wall_without = 0, wall_with = 0;
  double bytes_without = 0, bytes_with = 0;
  int frames = 0, runs = 0;
  bool same_bytes = true, complete = true;
  for (auto _ : state) {
    // Alternating, so that a slow spell of the machine falls on both.
    const Session without = RunSession(false);
    const Session with = RunSession(true);
    complete = complete && without.complete && with.complete;
    same_bytes = same_bytes && without.caller == with.caller;
    cpu_without += without.cpu_seconds;
    cpu_with += with.cpu_seconds;
    wall_without += without.wall_seconds_per_screen;
    wall_with += with.wall_seconds_per_screen;
    bytes_without += static_cast<double>(without.caller.size());
    bytes_with += static_cast<double>(with.caller.size());
    frames += with.frames;
    ++runs;
  }
  if (!complete) state.SkipWithError("a session did not run to its end");
  const double n = runs > 0 ? runs : 1;
  state.counters["node_cpu_ms_alone"] = 1000 * cpu_without / n;
  state.counters["node_cpu_ms_watched"] = 1000 * cpu_with / n;
  state.counters["cpu_more_pct"] =
      cpu_without > 0 ? 100 * (cpu_with - cpu_without) / cpu_without : 0;
  state.counters["caller_bytes_alone"] = bytes_without / n;
  state.counters["caller_bytes_watched"] = bytes_with / n;
  state.counters["same_bytes"] = same_bytes ? 1 : 0;
  state.counters["frames_watched"] = frames / n;
  state.counters["screen_ms_alone"] = 1000 * wall_without / n;
  state.counters["screen_ms_watched"] = 1000 * wall_with / n;
}
BENCHMARK(BM_MonitorAttached)->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace morvek::e2e

BENCHMARK_MAIN();
