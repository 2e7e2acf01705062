// What the level screen costs the caller's line: the bytes and the writes of one full screen
// and of one step, the CPU time of a step, and the CPU time and bytes of turning one full
// screen into a UTF-8 or telnet caller's. The caller is the scripted port of the test
// platform; a flush is one write() on a real line.
#include <benchmark/benchmark.h>

#include "castle/levelloop.h"
#include "db/mazes.h"
#include "platform/wire.h"
#include "support/fake_platform.h"
#include "support/game_fixture.h"
#include "view/levelscreen.h"

namespace morvek {
namespace {

using testing::FakePlatform;

// A level with every room open and one corridor along row 10, the store seen, and the two
// rooms the walker moves between holding a trap that he knows of (a step there starts no
// encounter and costs no random numbers).
void SetUpLevel(Game& g) {
  MazeRecord& m = g.caller.LevelMaze;
  for (int x = 2; x <= 38; x += 2) {
    for (int y = 2; y <= 22; y += 2) m.At(x, y).Wall = 0;
  }
  for (int x = 3; x <= 37; x += 2) m.At(x, 10).Wall = 0;
  m.At(39, 10).Wall = 0;
  m.At(kStoreX, kStoreY).Content = kStore;
  m.At(30, 10).Content = kVending;
  ClearPlayerMaze(g.caller.PlayerMaze);
  g.caller.PlayerMaze.At(kStoreX, kStoreY).Wall = 1;
  for (int x : {34, 36}) {
    m.At(x, 10).Content = 5;
    g.caller.PlayerMaze.At(x, 10).Content = 5;
  }
  PlayerRecord& p = g.caller.CurrentPlayer;
  p.CharacterName = Text("ARAGORN");
  p.Health = p.MaxHealth = 21;
  p.MovesLeft = 300;
  p.MazeX = 34;
  p.MazeY = 10;
}

struct Session {
  testing::TempGameDir dir;
  FakePlatform platform;
  std::unique_ptr<Game> game = testing::MakeGame(platform, {.remote = true});
  Session() { SetUpLevel(*game); }
  // Writes out what is buffered, as before every wait for a key.
  void Flush() { platform.Idle(platform.clock().Now(), game->term.port.get()); }
};

void BM_FullLevelScreen(benchmark::State& state) {
  Session s;
  std::size_t bytes = 0;
  int writes = 0;
  for (auto _ : state) {
    const std::size_t sent = s.platform.caller().sent().size();
    const int flushes = s.platform.caller().flush_count();
    RefreshLevelScreen(*s.game,
                       {.full = true, .bar = true, .can_move = true, .describe_square = true});
    s.Flush();
    bytes = s.platform.caller().sent().size() - sent;
    writes = s.platform.caller().flush_count() - flushes;
    s.platform.caller().TakeSent();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["writes"] = writes;
}
BENCHMARK(BM_FullLevelScreen);

void BM_Step(benchmark::State& state) {
  Session s;
  PlayerRecord& p = s.game->caller.CurrentPlayer;
  std::size_t bytes = 0;
  int writes = 0;
  bool east = true;
  for (auto _ : state) {
    const std::size_t sent = s.platform.caller().sent().size();
    const int flushes = s.platform.caller().flush_count();
    TakeStep(*s.game, east ? Step::kEast : Step::kWest);
    s.Flush();
    bytes = s.platform.caller().sent().size() - sent;
    writes = s.platform.caller().flush_count() - flushes;
    east = !east;
    p.MovesLeft = 300;
    if (s.platform.caller().sent().size() > (1u << 20)) s.platform.caller().TakeSent();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["writes"] = writes;
}
BENCHMARK(BM_Step);

// One full level screen through the wire layers: 0 the colour layer alone (a BBS's door), and
// the colour layer with 1 UTF-8, 2 telnet (binary agreed), 3 both.
void BM_LevelScreenTranslation(benchmark::State& state) {
  Session s;
  s.platform.caller().TakeSent();
  RefreshLevelScreen(*s.game,
                     {.full = true, .bar = true, .can_move = true, .describe_square = true});
  s.Flush();
  const std::string screen = s.platform.caller().TakeSent();
  const auto mode = state.range(0);
  auto wire = MakeWire({.telnet = (mode & 2) != 0, .utf8 = (mode & 1) != 0});
  std::string out;
  wire->Start(out);
  std::string keys;
  if (mode & 2) wire->Decode("\xFF\xFD\x00", keys, out);  // the client's DO BINARY
  for (auto _ : state) {
    out.clear();
    wire->Encode(screen, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_in"] = static_cast<double>(screen.size());
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_LevelScreenTranslation)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

}  // namespace
}  // namespace morvek

BENCHMARK_MAIN();
