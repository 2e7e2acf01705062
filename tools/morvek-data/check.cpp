/*
 * Checks a game directory and words the result for the sysop. CheckInstallation finds the
 * directories to read, from the configuration or by their usual names, and gathers faults from the
 * database names, the content files, the content rules and the database file sizes into one list.
 * ChooseDir decides for each configured directory whether it or the game directory's own copy is
 * read, and records that in a CheckedDir. DescribeCheck turns those entries and the faults into
 * text, so it needs the results of the same check.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "commands.h"
#include "content_rules.h"
#include "database_check.h"
#include "db/maze_record.h"
#include "db/player_record.h"
#include "game_files.h"
#include "platform/files.h"
#include "play/config_record.h"

namespace morvek::data {
namespace {

namespace fs = std::filesystem;

// Used when there is no MORVEK.CFG to give the number of title screens.
constexpr int kDefaultTitleCount = 2;

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The entry of `dir` named `name` without regard to case (the exact name when none).
fs::path Caseless(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  // An exact match wins, so two names that differ in case alone do not depend on the order of the
  // directory listing.
  if (fs::exists(dir / name, ec)) return dir / name;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (Lower(entry.path().filename().string()) == Lower(name)) return entry.path();
  }
  return dir / name;
}

// Gives nullopt for a path that is missing or no regular file, which lets the callers skip absent
// database files without a fault; an empty file gives an empty string.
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
      // One fault per name is enough, so the first control byte ends the scan. A byte of 127 is
      // reported as "7Fh".
      return;
    }
  }
}

// Line n (1-based) of a text file with CR LF or LF line ends; empty past its end.
std::string TextLine(const std::string& bytes, int n) {
  std::size_t start = 0;
  for (int i = 1; i < n; ++i) {
    start = bytes.find('\n', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  // On a last line without a line end, find gives npos and the huge count makes substr take the
  // rest. For "a\r\nb" and n = 2, `start` is 3 and the result is "b".
  std::string line = bytes.substr(start, bytes.find('\n', start) - start);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The names stored in the database: the players', the owners of the maze copies, and the
// recipients and senders of the mail files.
void CheckDatabaseNames(const std::string& db_dir, Faults& faults) {
  const fs::path players = Caseless(db_dir, "players.db");
  if (const auto bytes = ReadWhole(players)) {
    // Stops before a partial record at the end, since DecodePlayer needs kSize bytes;
    // CheckDatabase reports such a tail. `n` numbers the records from 1 for the fault text.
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
    // Playmaze.db is walked by single records here, although its size is checked in whole blocks.
    for (std::size_t at = 0, n = 1; at + MazeRecord::kSize <= bytes->size();
         at += MazeRecord::kSize, ++n) {
      const MazeRecord rec = DecodeMaze(std::span<const std::uint8_t, MazeRecord::kSize>(
          reinterpret_cast<const std::uint8_t*>(bytes->data() + at), MazeRecord::kSize));
      CheckName(faults, copies.string() + " record " + std::to_string(n), "owner's name",
                rec.Name.text());
    }
  }
  std::error_code ec;
  std::vector<fs::path> mails;
  for (const auto& entry : fs::directory_iterator(db_dir, ec)) {
    const std::string name = Lower(entry.path().filename().string());
    if (name.starts_with("mail") && name.ends_with(".db")) mails.push_back(entry.path());
  }
  // Directory order is unspecified; sorting keeps the faults in the same order from run to run.
  // The order is by text, so mail10.db comes before mail2.db.
  std::sort(mails.begin(), mails.end());
  for (const fs::path& mail : mails) {
    const auto bytes = ReadWhole(mail);
    if (!bytes) continue;
    CheckName(faults, mail.string(), "recipient", Text::Bytes(TextLine(*bytes, 2)));
    CheckName(faults, mail.string(), "sender", Text::Bytes(TextLine(*bytes, 3)));
  }
}

}  // namespace

namespace {

// True when `path` lies in `dir` or below it.
bool Within(const fs::path& path, const fs::path& dir) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(path, ec);
  const fs::path d = fs::weakly_canonical(dir, ec);
  // Compares whole path parts, not characters, so /games/morvek2 does not count as inside
  // /games/morvek. `path` is inside when all parts of `dir` were matched.
  const auto [end, _] = std::mismatch(d.begin(), d.end(), p.begin(), p.end());
  return end == d.end();
}

}  // namespace

std::string ConfiguredDir(const fs::path& game_dir, const std::string& dos) {
  std::string path =
      fs::path(ResolveDosPathIn(game_dir.string(), dos)).lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

CheckedDir ChooseDir(const fs::path& game_dir, const char* kind, const std::string& configured) {
  // Starts out with the configured directory as the one to read; `configured` stays empty unless a
  // local copy takes its place, which is what DescribeCheck goes by for its note.
  CheckedDir d{kind, configured, "", Within(configured, game_dir)};
  if (d.inside) return d;
  std::error_code ec;
  const std::string own_name = fs::path(configured).lexically_normal().filename().string();
  // Tries the last part of the configured path, then the usual name. With /old/LEV configured and
  // /copy checked, /copy/LEV is tried before /copy/LEVELS.
  for (const std::string& name : {own_name, std::string(kind)}) {
    // An empty name would match the game directory itself.
    if (name.empty()) continue;
    const fs::path own = Caseless(game_dir, name);
    if (fs::is_directory(own, ec)) {
      d.configured = configured;
      d.path = own.string();
      d.inside = true;
      return d;
    }
  }
  // No local copy: the outside directory is read after all, with `inside` false.
  return d;
}

Faults CheckInstallation(const std::string& dir, std::vector<CheckedDir>* checked) {
  Faults faults;
  ContentDirs dirs;
  int title_count = kDefaultTitleCount;
  const fs::path cfg = Caseless(dir, "MORVEK.CFG");
  std::error_code ec;
  std::vector<CheckedDir> read;
  if (fs::is_regular_file(cfg, ec)) {
    std::ifstream in(cfg, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string raw = bytes.str();
    // DecodeConfig takes a span of exactly kSize bytes, so a shorter file must stop here. Extra
    // bytes after the record are ignored.
    if (raw.size() < ConfigRecord::kSize) {
      AddFault(faults, cfg.string(),
               "shorter than its " + std::to_string(ConfigRecord::kSize) + "-byte record");
      if (checked != nullptr) checked->clear();
      return faults;
    }
    const ConfigRecord config = DecodeConfig(std::span<const std::uint8_t, ConfigRecord::kSize>(
        reinterpret_cast<const std::uint8_t*>(raw.data()), ConfigRecord::kSize));
    // The order levels, monsters, ANSI is relied on below, where `dirs` is filled by index; the
    // database entry must come after these three.
    read = {ChooseDir(dir, kLevelsDir, ConfiguredDir(dir, config.LevelPath.text().str())),
            ChooseDir(dir, kMonstersDir, ConfiguredDir(dir, config.MonsterPath.text().str())),
            ChooseDir(dir, kAnsiDir, ConfiguredDir(dir, config.AnsiPath.text().str()))};
    // A count of 0 in the configuration is treated as 1, so at least one title screen is asked
    // for.
    title_count = std::max<int>(config.TitleScreenCount, 1);
    const CheckedDir db =
        ChooseDir(dir, kDatabaseDir, ConfiguredDir(dir, config.DatabasePath.text().str()));
    CheckDatabaseNames(db.path, faults);
    read.push_back(db);
  } else {
    // Without a configuration the directories are looked up by kind, and no database names are
    // checked.
    for (const char* kind : {kLevelsDir, kMonstersDir, kAnsiDir}) {
      read.push_back({kind, Caseless(dir, kind).string(), "", true});
    }
  }
  dirs = {read[0].path, read[1].path, read[2].path};
  ContentSet content;
  ReadContentFiles(dirs, content, faults);
  CheckContentRules(content, title_count, faults);
  // Takes the game directory, not `db`, because it reads the configuration and chooses the
  // database directory again by itself.
  CheckDatabase(dir, faults);
  if (checked != nullptr) *checked = std::move(read);
  return faults;
}

std::string DescribeCheck(const std::string& dir, const std::vector<CheckedDir>& checked,
                          const Faults& faults) {
  std::string out;
  bool all_inside = true;
  for (const CheckedDir& d : checked) {
    out += "read " + d.kind + " from " + d.path;
    if (!d.inside) {
      out += " (named by MORVEK.CFG, outside " + dir + ")";
      all_inside = false;
    }
    out += "\n";
    if (!d.configured.empty()) {
      out += "  note: MORVEK.CFG names " + d.configured +
             " instead; a game started here reads that one, not this copy\n";
    }
  }
  // With faults there is no verdict line, just the directories read. After a too short MORVEK.CFG
  // `checked` is empty as well, so the result is an empty string.
  if (!faults.empty()) return out;
  if (all_inside) return out + dir + ": no faults found\n";
  out += dir + ": no faults found in the files read, but not all of them are its own;";
  out += " check the directories outside it on their own\n";
  return out;
}

}  // namespace morvek::data
