// What a monitor attached to a node costs: the built morvek runs as a BBS runs it, and a
// caller who answers each screen at once goes through the same screens three times: with
// nobody watching, with a monitor attached that reads every frame, and with one attached
// that never reads. Reported: the node's processor time and how much more it is with a
// monitor, in per cent (the aim: at most 10), the caller's bytes and whether all three runs
// sent the same bytes, the frames the reading monitor got, and the caller's wall time per
// screen in each run.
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

enum class Watch { kNobody, kReading, kStalled };

Session RunSession(Watch watch) {
  GameDir dir;
  dir.WriteDropFile(CallerDropFile());
  dir.Write("ANSI/story.ans", StoryScreen());
  Session session;
  Node node(dir.path());
  std::unique_ptr<TestMonitor> monitor;
  if (watch != Watch::kNobody) {
    if (!Until([&] { return node.exited() || ::access(node.SocketPath().c_str(), F_OK) == 0; },
               {&node})) {
      return session;
    }
    monitor = std::make_unique<TestMonitor>(node.SocketPath());
  }
  // A reading monitor reads all the while the caller waits; a stalled one never reads.
  const auto wait = [&](const char* text) {
    return watch == Watch::kReading ? node.WaitForCaller(text, {monitor.get()})
                                    : node.WaitForCaller(text);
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
  if (!(watch == Watch::kReading ? node.WaitForExit({monitor.get()}) : node.WaitForExit())) {
    return session;
  }
  if (watch == Watch::kReading) {
    Until([&] { return monitor->state() != MonitorConnection::State::kAttached; }, {monitor.get()});
    session.frames = monitor->frames();
  }
  session.cpu_seconds = node.cpu_seconds();
  session.caller = node.caller();
  session.complete = node.exit_code() == 0;
  return session;
}

void BM_MonitorAttached(benchmark::State& state) {
  double cpu_alone = 0, cpu_watched = 0, cpu_stalled = 0;
  double wall_alone = 0, wall_watched = 0, wall_stalled = 0;
  double bytes_alone = 0;
  int frames = 0, runs = 0;
  bool same_bytes = true, complete = true;
  for (auto _ : state) {
    // In turn, so that a slow spell of the machine falls on all three.
    const Session alone = RunSession(Watch::kNobody);
    const Session watched = RunSession(Watch::kReading);
    const Session stalled = RunSession(Watch::kStalled);
    complete = complete && alone.complete && watched.complete && stalled.complete;
    same_bytes = same_bytes && alone.caller == watched.caller && alone.caller == stalled.caller;
    cpu_alone += alone.cpu_seconds;
    cpu_watched += watched.cpu_seconds;
    cpu_stalled += stalled.cpu_seconds;
    wall_alone += alone.wall_seconds_per_screen;
    wall_watched += watched.wall_seconds_per_screen;
    wall_stalled += stalled.wall_seconds_per_screen;
    bytes_alone += static_cast<double>(alone.caller.size());
    frames += watched.frames;
    ++runs;
  }
  if (!complete) state.SkipWithError("a session did not run to its end");
  const double n = runs > 0 ? runs : 1;
  const auto more_pct = [&](double cpu) {
    return cpu_alone > 0 ? 100 * (cpu - cpu_alone) / cpu_alone : 0;
  };
  state.counters["node_cpu_ms_alone"] = 1000 * cpu_alone / n;
  state.counters["node_cpu_ms_watched"] = 1000 * cpu_watched / n;
  state.counters["cpu_more_pct_watched"] = more_pct(cpu_watched);
  state.counters["cpu_more_pct_stalled"] = more_pct(cpu_stalled);
  state.counters["caller_bytes"] = bytes_alone / n;
  state.counters["same_bytes"] = same_bytes ? 1 : 0;
  state.counters["frames_watched"] = frames / n;
  state.counters["screen_ms_alone"] = 1000 * wall_alone / n;
  state.counters["screen_ms_watched"] = 1000 * wall_watched / n;
  state.counters["screen_ms_stalled"] = 1000 * wall_stalled / n;
}
BENCHMARK(BM_MonitorAttached)->Iterations(8)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace morvek::e2e

BENCHMARK_MAIN();
