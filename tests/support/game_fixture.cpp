/*
 * Sets up a throwaway game directory and a Game inside it, and reads and writes the record files
 * there directly. TempGameDir moves the process into its directory first, so the relative paths
 * from TestConfig land there; MakeGame then fills the Game. The GameTest helpers use plain file
 * streams and not the platform's Files, so the lock checks do not see them.
 */
#include "support/game_fixture.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "db/maze_record.h"
#include "db/player_record.h"
#include "door/clock.h"
#include "door/port.h"
#include "play/config_record.h"
#include "support/records.h"

namespace morvek::testing {
namespace {

std::filesystem::path MakeTempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "morvek-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so pattern is both the template and the
  // result.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  return pattern;
}

}  // namespace

TempGameDir::TempGameDir()
    : path_(MakeTempDirectory()), previous_(std::filesystem::current_path()) {
  for (const char* sub : {"db", "ansi", "levels", "monster", "node"}) {
    std::filesystem::create_directory(path_ / sub);
  }
  // previous_ must have been read before this call. The current directory belongs to the whole
  // process, so of two such objects alive at once the later must go first.
  std::filesystem::current_path(path_);
}

TempGameDir::~TempGameDir() {
  std::error_code ignored;
  // Leaves the directory before removing it. The error_code overloads report file errors without
  // throwing, as a destructor needs.
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void TempGameDir::WriteFile(std::string_view relative, std::string_view bytes) const {
  const std::filesystem::path file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::optional<std::string> TempGameDir::ReadFile(std::string_view relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

ConfigRecord TestConfig() {
  ConfigRecord config = DefaultConfig();
  config.DropfilePath = Text("node\\");
  config.LogFile = Text("morvek.log");
  config.DatabasePath = Text("db\\");
  config.AnsiPath = Text("ansi\\");
  config.LevelPath = Text("levels\\");
  config.MonsterPath = Text("monster\\");
  return config;
}

std::unique_ptr<Game> MakeGame(FakePlatform& platform, const GameOptions& options) {
  auto game = std::make_unique<Game>(platform);
  Game& g = *game;
  InitDoorDefaults(g.term);
  g.random.Seed(platform.RandomSeed());
  g.config = TestConfig();

  LoginData& login = g.term.login;
  login.UserName = Text::Bytes(options.user_name);
  login.Alias = login.UserName;
  login.MinutesAllowed = options.minutes_allowed;
  login.AnsiCaller = true;
  CommSettings comm;
  if (options.remote) {
    login.BbsName = "Test BBS";
    login.SysopName = "Sam Sysop";
    login.SecurityLevel = 20;
    // DropPort counts from 1 and options.port from 0: port 1 is stored as 2.
    login.DropPort = static_cast<std::uint8_t>(options.port + 1);
    login.DropLineSpeed = options.line_speed;
    comm = {options.port, options.line_speed, true};
  } else {
    login.BbsName = "Home of Castle of Morvek";
    login.SysopName = "The Sysop";
    login.SecurityLevel = 32767;
  }
  SetSessionInfo(g.term, comm, {}, {});
  OpenPort(g.term);
  SetLineSpeed(g.term);
  BuildStatusBar(g.term);
  return game;
}

std::string LocalRow(const ScreenBuffer& screen, int row) {
  const auto bytes = screen.RowBytes(row);
  std::string text(bytes.begin(), bytes.end());
  // A blank row gives npos, which wraps to 0 when 1 is added, so the whole text is erased and the
  // result is empty.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void GameTest::SetPlayers(const std::vector<PlayerRecord>& records) const {
  dir_.WriteFile("db/players.db", PlayerFile(records));
}

std::vector<PlayerRecord> GameTest::FilePlayers() const {
  const std::string bytes = dir_.ReadFile("db/players.db").value_or("");
  // Bytes left over after the last whole record fail the test, but the whole records are still
  // returned. A missing file gives none.
  EXPECT_EQ(bytes.size() % PlayerRecord::kSize, 0u);
  std::vector<PlayerRecord> records;
  for (std::size_t at = 0; at + PlayerRecord::kSize <= bytes.size(); at += PlayerRecord::kSize) {
    std::array<std::uint8_t, PlayerRecord::kSize> b;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), b.size(), b.begin());
    records.push_back(DecodePlayer(b));
  }
  return records;
}

PlayerRecord GameTest::FilePlayer(std::size_t n) const {
  const std::vector<PlayerRecord> records = FilePlayers();
  EXPECT_LE(n, records.size()) << "players.db has no record " << n;
  // EXPECT_LE lets the test run on, so a record out of range still gives a value: a default one.
  return n >= 1 && n <= records.size() ? records[n - 1] : PlayerRecord{};
}

void GameTest::PutFilePlayer(std::size_t n, const PlayerRecord& rec) const {
  std::string bytes = dir_.ReadFile("db/players.db").value_or("");
  const std::size_t at = (n - 1) * PlayerRecord::kSize;
  // Record 3 of a file of 2 starts exactly at its end and is appended; record 4 would leave a gap
  // and throws.
  if (at > bytes.size()) {
    throw std::out_of_range("players.db has no record before " + std::to_string(n));
  }
  const auto record = EncodePlayer(rec);
  bytes.resize(std::max(bytes.size(), at + record.size()));
  std::copy(record.begin(), record.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  dir_.WriteFile("db/players.db", bytes);
}

MazeRecord GameTest::FileMaze(std::string_view file, std::size_t n) const {
  const std::string bytes = dir_.ReadFile("db/" + std::string(file)).value_or("");
  // Zeroed because a record past the end fails the test without stopping it, and these bytes are
  // then decoded.
  std::array<std::uint8_t, MazeRecord::kSize> b{};
  const std::size_t at = (n - 1) * MazeRecord::kSize;
  EXPECT_LE(at + b.size(), bytes.size()) << file << " has no record " << n;
  if (at + b.size() <= bytes.size()) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), b.size(), b.begin());
  }
  return DecodeMaze(b);
}

}  // namespace morvek::testing
