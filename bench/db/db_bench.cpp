// Times a whole reset (ten mazes and every file) and one rankings rebuild over 50 players,
// in a scratch game directory on the real file system.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "db/mazegen.h"
#include "db/mazes.h"
#include "db/player_record.h"
#include "door/clock.h"
#include "messages/rankings.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "session/game.h"
#include "session/reset.h"

namespace morvek {
namespace {

namespace fs = std::filesystem;

// The sysop who always answers Y, a screen nobody watches and a fixed clock.
class BenchPlatform : public Platform {
 public:
  BenchPlatform() : files_(MakePosixFiles()) {}
  Console& console() override { return console_; }
  Keyboard& keyboard() override { return keyboard_; }
  Clock& clock() override { return clock_; }
  Files& files() override { return *files_; }
  std::unique_ptr<CommPort> MakePort(int) override { return nullptr; }
  void Idle(const std::optional<LocalTime>&, CommPort*) override {}
  std::uint32_t RandomSeed() override { return 1996; }

 private:
  struct : Console {
    void Show(const ScreenBuffer&) override {}
    void Notice(std::string_view) override {}
    bool Attached() const override { return false; }
  } console_;
  struct : Keyboard {
    bool KeyWaiting() override { return true; }
    std::uint8_t ReadKey() override { return 'Y'; }
  } keyboard_;
  struct : Clock {
    LocalTime Now() override { return {1996, 3, 7, 10, 0, 0, 0}; }
  } clock_;
  std::unique_ptr<Files> files_;
};

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A game directory made current for the benchmark's lifetime.
class ScratchGame {
 public:
  ScratchGame() {
    std::string pattern = (fs::temp_directory_path() / "morvek-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = pattern;
    previous_ = fs::current_path();
    for (const char* sub : {"db", "ansi", "levels"}) fs::create_directory(dir_ / sub);
    fs::current_path(dir_);
    std::string castle;
    for (int level = 1; level <= kLevelCount; ++level) {
      const auto b = EncodeLevelName(LevelName(Text::Bytes("Level " + std::to_string(level))));
      castle.append(b.begin(), b.end());
    }
    WriteFile(dir_ / "levels/castle.dat", castle);
    InitDoorDefaults(game.term);
    game.config.DatabasePath = Text("db\\");
    game.config.AnsiPath = Text("ansi\\");
    game.config.LevelPath = Text("levels\\");
    game.random.Seed(platform_.RandomSeed());
  }
  ~ScratchGame() {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  const fs::path& dir() const { return dir_; }

 private:
  BenchPlatform platform_;
  fs::path dir_;
  fs::path previous_;

 public:
  Game game{platform_};
};

void BM_WholeReset(benchmark::State& state) {
  ScratchGame scratch;
  for (auto _ : state) RunResetMode(scratch.game);
}
BENCHMARK(BM_WholeReset)->Unit(benchmark::kMillisecond);

void BM_GenerateMaze(benchmark::State& state) {
  ScratchGame scratch;
  for (auto _ : state) {
    GenerateMaze(scratch.game.caller.LevelMaze, scratch.game.random);
    benchmark::DoNotOptimize(scratch.game.caller.LevelMaze);
  }
}
BENCHMARK(BM_GenerateMaze)->Unit(benchmark::kMicrosecond);

void BM_BuildRankingsOf50Players(benchmark::State& state) {
  ScratchGame scratch;
  std::string players;
  for (int i = 0; i < 50; ++i) {
    PlayerRecord r;
    r.UserName = Text::Bytes("Caller " + std::to_string(i));
    r.CharacterName = Text::Bytes("HERO" + std::to_string(i));
    r.Experience = static_cast<std::uint16_t>((i * 7919) % 65000);
    r.MazeLevel = static_cast<std::uint8_t>(1 + i % 10);
    const auto b = EncodePlayer(r);
    players.append(b.begin(), b.end());
  }
  WriteFile(scratch.dir() / "db/players.db", players);
  for (auto _ : state) BuildRankings(scratch.game);
}
BENCHMARK(BM_BuildRankingsOf50Players)->Unit(benchmark::kMicrosecond);

// Saving the master maze of a level: the whole record written over the file, as a node with
// no view of other nodes' changes would, against the merged save (the file read again under
// its lock, this session's squares put on top, written back), with one square changed.
void LevelSaveSetUp(ScratchGame& scratch) {
  RunResetMode(scratch.game);
  scratch.game.caller.LevelMaze = ReadLevelMaze(scratch.game.db(), 1);
}

void BM_LevelSaveWholeRecord(benchmark::State& state) {
  ScratchGame scratch;
  LevelSaveSetUp(scratch);
  std::uint8_t code = kSleeper;
  for (auto _ : state) {
    code = code == kSleeper ? kEmpty : kSleeper;
    scratch.game.caller.LevelMaze.At(20, 10).Content = code;
    WriteLevelMaze(scratch.game.db(), scratch.game.caller.LevelMaze, RecordNo(1));
  }
}
BENCHMARK(BM_LevelSaveWholeRecord)->Unit(benchmark::kMicrosecond);

void BM_LevelSaveMerged(benchmark::State& state) {
  ScratchGame scratch;
  LevelSaveSetUp(scratch);
  MazeRecord& mine = scratch.game.caller.LevelMaze;
  MazeRecord base = mine;  // as this session read it
  std::uint8_t code = kSleeper;
  for (auto _ : state) {
    code = code == kSleeper ? kEmpty : kSleeper;
    mine.At(20, 10).Content = code;
    mine = WriteLevelChanges(scratch.game.db(), 1, mine, base);
    base = mine;
  }
}
BENCHMARK(BM_LevelSaveMerged)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace morvek

BENCHMARK_MAIN();
