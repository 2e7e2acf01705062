#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "commands.h"
#include "content_rules.h"
#include "db/maze_record.h"
#include "db/player_record.h"
#include "game_files.h"
#include "session/config.h"

namespace morvek::data {
namespace {

namespace fs = std::filesystem;

constexpr int kDefaultTitleCount = 2;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The entry of `dir` named `name` without regard to case (the exact name when none).
fs::path Caseless(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (fs::exists(dir / name, ec)) return dir / name;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (Lower(entry.path().filename().string()) == Lower(name)) return entry.path();
  }
  return dir / name;
}

// A directory of MORVEK.CFG on this machine: "\" becomes "/", a drive letter is dropped, a
// relative path is taken from the game directory, and each part is matched without case.
std::string HostDir(const fs::path& game_dir, std::string dos) {
  std::replace(dos.begin(), dos.end(), '\\', '/');
  if (dos.size() >= 2 && dos[1] == ':') dos.erase(0, 2);
  fs::path path = dos.starts_with("/") ? fs::path("/") : game_dir;
  std::stringstream parts(dos);
  std::string part;
  while (std::getline(parts, part, '/')) {
    if (part.empty() || part == ".") continue;
    path = part == ".." ? path.parent_path() : Caseless(path, part);
  }
  return path.string();
}

std::optional<std::string> ReadWhole(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A name may hold printable characters and CP437 glyphs, never a control byte (one typed
// as Backspace by a terminal that sends DEL, say): the game shows it as it is.
void CheckName(Faults& faults, const std::string& where, const char* field, const Text& name) {
  for (const std::uint8_t b : name) {
    if (b < 32 || b == 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%02Xh", b);
      AddFault(faults, where, std::string("the ") + field + " holds the control byte " + hex);
      return;
    }
  }
}

// The names stored in the database: the players' and the owners of the maze copies.
void CheckDatabaseNames(const std::string& db_dir, Faults& faults) {
  const fs::path players = Caseless(db_dir, "players.db");
  if (const auto bytes = ReadWhole(players)) {
    for (std::size_t at = 0, n = 1; at + PlayerRecord::kSize <= bytes->size();
         at += PlayerRecord::kSize, ++n) {
      const PlayerRecord rec = DecodePlayer(std::span<const std::uint8_t, PlayerRecord::kSize>(
          reinterpret_cast<const std::uint8_t*>(bytes->data() + at), PlayerRecord::kSize));
      const std::string where = players.string() + " record " + std::to_string(n);
      CheckName(faults, where, "user name", rec.UserName.text());
      CheckName(faults, where, "character name", rec.CharacterName.text());
    }
  }
  const fs::path copies = Caseless(db_dir, "playmaze.db");
  if (const auto bytes = ReadWhole(copies)) {
    for (std::size_t at = 0, n = 1; at + MazeRecord::kSize <= bytes->size();
         at += MazeRecord::kSize, ++n) {
      const MazeRecord rec = DecodeMaze(std::span<const std::uint8_t, MazeRecord::kSize>(
          reinterpret_cast<const std::uint8_t*>(bytes->data() + at), MazeRecord::kSize));
      CheckName(faults, copies.string() + " record " + std::to_string(n), "owner's name",
                rec.Name.text());
    }
  }
}

}  // namespace

Faults CheckInstallation(const std::string& dir) {
  Faults faults;
  ContentDirs dirs;
  int title_count = kDefaultTitleCount;
  const fs::path cfg = Caseless(dir, "MORVEK.CFG");
  std::error_code ec;
  if (fs::is_regular_file(cfg, ec)) {
    std::ifstream in(cfg, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string raw = bytes.str();
    if (raw.size() < ConfigRecord::kSize) {
      AddFault(faults, cfg.string(),
               "shorter than its " + std::to_string(ConfigRecord::kSize) + "-byte record");
      return faults;
    }
    const ConfigRecord config = DecodeConfig(std::span<const std::uint8_t, ConfigRecord::kSize>(
        reinterpret_cast<const std::uint8_t*>(raw.data()), ConfigRecord::kSize));
    dirs = {HostDir(dir, config.LevelPath.text().str()),
            HostDir(dir, config.MonsterPath.text().str()),
            HostDir(dir, config.AnsiPath.text().str())};
    title_count = std::max<int>(config.TitleScreenCount, 1);
    CheckDatabaseNames(HostDir(dir, config.DatabasePath.text().str()), faults);
  } else {
    dirs = {Caseless(dir, kLevelsDir).string(), Caseless(dir, kMonstersDir).string(),
            Caseless(dir, kAnsiDir).string()};
  }
  ContentSet content;
  ReadContentFiles(dirs, content, faults);
  CheckContentRules(content, title_count, faults);
  return faults;
}

}  // namespace morvek::data
