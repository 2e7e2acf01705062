#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands.h"
#include "content_rules.h"
#include "database_check.h"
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
  } else {
    dirs = {Caseless(dir, kLevelsDir).string(), Caseless(dir, kMonstersDir).string(),
            Caseless(dir, kAnsiDir).string()};
  }
  ContentSet content;
  ReadContentFiles(dirs, content, faults);
  CheckContentRules(content, title_count, faults);
  CheckDatabase(dir, faults);
  return faults;
}

}  // namespace morvek::data
