#include "fuzz_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

#include "db/maze_record.h"
#include "db/mazes.h"
#include "db/players.h"
#include "platform/files.h"
#include "play/config_record.h"
#include "play/exits.h"
#include "session/game.h"
#include "shops/vend_record.h"
#include "shops/vending.h"
#include "support/game_fixture.h"

namespace morvek::fuzz {
namespace {

namespace fs = std::filesystem;

struct World {
  fs::path root;
  std::map<std::string, std::string> files;  // every file as prepared, by relative path
};

World* world = nullptr;

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteWhole(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "fuzz world: cannot write %s\n", path.c_str());
    std::abort();
  }
}

void CopyContent(const fs::path& from, const fs::path& to) {
  for (const auto& entry : fs::directory_iterator(from)) {
    fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing);
  }
}

// Removes the temporary game directory when the fuzzer exits normally.
void RemoveWorld() {
  if (world == nullptr) return;
  std::error_code ignored;
  fs::current_path(fs::temp_directory_path(), ignored);
  fs::remove_all(world->root, ignored);
}

// The keys of a new caller who makes the magician MERLIN and quits at once. The first key of
// every script arrives during the title's pause and is swallowed by the title screen.
constexpr std::string_view kCreateMerlin = "x\rpmerlin\r\rm\r\rqyn\r";
// Around the store, where every character starts, the first level gets a square of each kind
// a step or two away, so that short key streams reach them: (x, y, content), and the walls
// opened between them.
struct Square {
  int x, y;
  std::uint8_t content;
};
constexpr Square kSquares[] = {
    {36, 10, 1},    {34, 10, kKey}, {38, 8, kGatekeeper}, {38, 12, kVending},
    {36, 8, kTent}, {36, 12, 7},    {34, 8, 14},          {34, 12, kEmpty},
};
constexpr std::pair<int, int> kOpenWalls[] = {{37, 10}, {35, 10}, {38, 9}, {38, 11},
                                              {36, 9},  {36, 11}, {34, 9}, {34, 11}};

void PlaceSquaresAroundTheStore(const fs::path& mazes) {
  std::string file = ReadWhole(mazes);
  std::array<std::uint8_t, MazeRecord::kSize> bytes{};
  std::copy_n(file.begin(), MazeRecord::kSize, bytes.begin());
  MazeRecord level = DecodeMaze(bytes);
  for (const Square& s : kSquares) level.At(s.x, s.y).Content = s.content;
  for (const auto& [x, y] : kOpenWalls) level.At(x, y).Wall = 0;
  bytes = EncodeMaze(level);
  std::copy(bytes.begin(), bytes.end(), file.begin());
  WriteWhole(mazes, file);
}

// A second player, a fighter who walks a few steps before he leaves, so that the castle has
// a body asleep in it and the rankings two names.
constexpr std::string_view kCreateConan = "x\rpconan\r\rf\r\r4\r\r\r\r4\r\r\r\rqyn\r";
constexpr const char* kSecondCaller = "BOB SLEEPER";

// The record files of the database and their record sizes.
struct RecordFileSize {
  const char* path;
  std::uintmax_t record_size;
};
constexpr RecordFileSize kRecordFiles[] = {{"db/players.db", PlayerRecord::kSize},
                                           {"db/mazes.db", MazeRecord::kSize},
                                           {"db/playmaze.db", MazeRecord::kSize},
                                           {"db/vending.db", VendingMachineRecord::kSize}};

// Which record files hold whole records now (a missing file counts as whole).
std::vector<bool> WholeRecordFiles() {
  std::vector<bool> whole;
  for (const RecordFileSize& f : kRecordFiles) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(world->root / f.path, error);
    whole.push_back(error || size % f.record_size == 0);
  }
  return whole;
}

// A run never leaves a part of a record behind in a file that held whole records.
void CheckStillWhole(const std::vector<bool>& before) {
  const std::vector<bool> after = WholeRecordFiles();
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] && !after[i]) {
      std::fprintf(stderr, "fuzz: %s no longer holds whole records\n", kRecordFiles[i].path);
      std::abort();
    }
  }
}

}  // namespace

void PacedPlatform::Idle(const std::optional<LocalTime>& until, CommPort* port) {
  testing::ScriptedInput& input = sysop_ ? fake_keyboard().input() : caller().input();
  // The key (or the hang-up) comes a millisecond into the wait, and so ends it: what was
  // there before the wait began would not wake it.
  const bool waits = !until || fake_clock().MsUntil(*until) > 0;
  if (waits && input.Pending() == 0) {
    if (next_ < keys_.size()) {
      input.AddAfter(1, std::string_view(keys_).substr(next_++, 1));
    } else if (!sysop_) {
      caller().DropCarrierAfter(1);
    }
  }
  FakePlatform::Idle(until, port);
}

void PrepareWorld() {
  if (world != nullptr) {
    fs::current_path(world->root);
    return;
  }
  std::string pattern = (fs::temp_directory_path() / "morvek-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  world = new World{pattern, {}};
  std::atexit(RemoveWorld);
  const fs::path& root = world->root;
  for (const char* sub : {"db", "ansi", "levels", "monster", "node"})
    fs::create_directory(root / sub);
  const fs::path content = MORVEK_CONTENT_OUT;
  CopyContent(content / "ANSI", root / "ansi");
  CopyContent(content / "LEVELS", root / "levels");
  CopyContent(content / "MONSTER", root / "monster");
  const auto config = EncodeConfig(testing::TestConfig());
  WriteWhole(root / "MORVEK.CFG", std::string(config.begin(), config.end()));
  fs::current_path(root);

  {
    testing::FakePlatform platform;
    platform.fake_keyboard().Type("Y");
    if (RunMorvek({"RESET"}, platform) != 0) {
      std::fprintf(stderr, "fuzz world: the reset failed\n");
      std::abort();
    }
  }
  PlaceSquaresAroundTheStore(root / "db" / "mazes.db");
  RunCaller(kCreateMerlin, kKnownCaller);
  RunCaller(kCreateConan, kSecondCaller);
  if (fs::file_size(root / "db" / "players.db") == 0) {
    std::fprintf(stderr, "fuzz world: the character was not made\n");
    std::abort();
  }
  // The game's log is not part of the world: each run starts without one.
  fs::remove(root / "morvek.log");
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    world->files[fs::relative(entry.path(), root).string()] = ReadWhole(entry.path());
  }
}

void RestoreWorld() {
  PrepareWorld();
  const fs::path& root = world->root;
  std::vector<fs::path> extra;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), root).string();
    const auto prepared = world->files.find(relative);
    if (prepared == world->files.end()) {
      extra.push_back(entry.path());
    } else if (entry.file_size() != prepared->second.size() ||
               ReadWhole(entry.path()) != prepared->second) {
      WriteWhole(entry.path(), prepared->second);
    }
  }
  for (const fs::path& path : extra) fs::remove(path);
  for (const auto& [relative, bytes] : world->files) {
    if (!fs::exists(root / relative)) WriteWhole(root / relative, bytes);
  }
}

void WriteWorldFile(std::string_view relative, std::string_view bytes) {
  WriteWhole(world->root / relative, bytes);
}

std::string PreparedFile(std::string_view relative) {
  const auto found = world->files.find(std::string(relative));
  return found == world->files.end() ? std::string() : found->second;
}

std::string DropFileFor(const std::string& user_name) {
  const std::size_t space = user_name.find(' ');
  const std::string first = user_name.substr(0, space);
  const std::string last = space == std::string::npos ? "" : user_name.substr(space + 1);
  return "Fuzz BBS\r\nSam\r\nSysop\r\nCOM2\r\n2400 BAUD,N,8,1\r\n0\r\n" + first + "\r\n" + last +
         "\r\nTown\r\n1\r\n100\r\n60\r\n";
}

int RunCaller(std::string_view keys, const std::string& user_name,
              const std::vector<std::string>& args) {
  WriteWorldFile("node/DORINFO1.DEF", DropFileFor(user_name));
  return RunDoor(keys, args);
}

void RunSysop(std::string_view keys, const std::string& user_name) {
  const std::vector<bool> whole = WholeRecordFiles();
  {
    PacedPlatform platform(keys, true);
    // The name is asked for before anything waits.
    platform.fake_keyboard().Type(user_name + "\r");
    try {
      const int code = RunMorvek({"/L"}, platform);
      if (std::getenv("MORVEK_FUZZ_TRACE") != nullptr) {
        for (int row = 1; row <= 25; ++row) {
          std::fprintf(stderr, "%s\n", testing::LocalRow(platform.screen(), row).c_str());
        }
        std::fprintf(stderr, "[exit %d, %s]\n", code,
                     platform.keys_left() ? "keys left" : "all keys read");
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "fuzz: the session ended with an exception: %s\n", e.what());
      std::abort();
    }
  }
  CheckFakes();
  CheckStillWhole(whole);
}

int RunDoor(std::string_view keys, const std::vector<std::string>& args) {
  const std::vector<bool> whole = WholeRecordFiles();
  int code = 0;
  {
    PacedPlatform platform(keys);
    try {
      code = RunMorvek(args, platform);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "fuzz: the session ended with an exception: %s\n", e.what());
      std::abort();
    }
    if (std::getenv("MORVEK_FUZZ_TRACE") != nullptr) {
      const std::string& sent = platform.caller().sent();
      std::fwrite(sent.data(), 1, sent.size(), stderr);
      std::fprintf(stderr, "\n[exit %d, %s]\n", code,
                   platform.keys_left() ? "keys left" : "all keys read");
    }
  }
  CheckFakes();
  CheckStillWhole(whole);
  return code;
}

void RunInGame(std::string_view keys, const std::string& user_name,
               const std::function<void(Game&)>& body) {
  const std::vector<bool> whole = WholeRecordFiles();
  {
    PacedPlatform platform(keys);
    auto game = testing::MakeGame(platform, {.remote = true, .user_name = user_name.c_str()});
    try {
      RunCall(*game, [&] { body(*game); });
    } catch (const ProgramExit&) {
    } catch (const FileError&) {
    } catch (const std::exception& e) {
      std::fprintf(stderr, "fuzz: the game ended with an exception: %s\n", e.what());
      std::abort();
    }
  }
  CheckFakes();
  CheckStillWhole(whole);
}

void VisitVendingMachine() {
  RunInGame("u1\rb1\r\ri1\r\r\rlq", kKnownCaller, [](Game& g) {
    g.caller.LoadCallerMazes(g.db(), g.term.login);
    if (!g.caller.ready()) InitPlayerRecord(g, g.caller.CurrentPlayer);
    const std::string machines = ReadWhole(world->root / "db" / "vending.db");
    for (std::size_t at = 0; at + VendingMachineRecord::kSize <= machines.size() && at < 64;
         at += VendingMachineRecord::kSize) {
      const int level = static_cast<std::uint8_t>(machines[at]);
      if (level < 1 || level > kLevelCount) continue;
      const int kind = MachineKindFor(g, level, static_cast<std::uint8_t>(machines[at + 1]),
                                      static_cast<std::uint8_t>(machines[at + 2]));
      LoadMachineItems(g, level, kind);
    }
    PlayerRecord& player = g.caller.CurrentPlayer;
    for (int x = 1; x <= MazeRecord::kWidth; ++x) {
      for (int y = 1; y <= MazeRecord::kHeight; ++y) {
        if (g.caller.LevelMaze.At(x, y).Content != kVending) continue;
        player.MazeX = static_cast<std::uint8_t>(x);
        player.MazeY = static_cast<std::uint8_t>(y);
        UseVendingMachine(g, true);
        return;
      }
    }
  });
}

std::vector<std::string> PreparedFilesUnder(const std::vector<std::string>& folders) {
  std::vector<std::string> found;
  for (const auto& [relative, bytes] : world->files) {
    for (const std::string& folder : folders) {
      if (relative.rfind(folder, 0) == 0) found.push_back(relative);
    }
  }
  return found;
}

void CheckFakes() {
  if (::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed()) {
    std::fprintf(stderr, "fuzz: the fake platform recorded a failure (see above)\n");
    std::abort();
  }
}

std::string CastleTour() {
  return "x\rp\r\r\r"            // title, play, news and mail pauses
         "8\r\r6\r\r2\r\r4\r\r"  // a step each way, with a fight's keys
         "r"                     // redraw
         "u\r\r"                 // items
         "m\r\r"                 // mail menu
         "o1\r\r2\r\r3\r\r\r"    // the others menu
         "e\r\ra\r\rv\r\r"       // square actions
         "qyy\r\r";              // quit, see the rankings, closing screen
}

}  // namespace morvek::fuzz
