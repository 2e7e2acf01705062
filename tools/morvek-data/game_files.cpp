/*
 * Turns a ContentSet into the bytes of the game's content files and reads such files back into
 * one. Encoding happens in memory only: EncodeContentFiles returns a map from relative path to
 * bytes and writes nothing to disk. Reading goes through Load, which finds a file regardless of
 * case, and then through ReadRecords or ReadLines, which store each entry with the place it came
 * from. Faults are collected and reading goes on with the next file. ReadContentFiles must check
 * the directories first, because Load looks in `content.missing` to avoid a fault for every file
 * of an absent directory.
 */
#include "game_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/mazes.h"
#include "shops/vend_record.h"

namespace morvek::data {
namespace {

// A text inside a record: `offset` is where its length byte lies, and `capacity` is the largest
// value that byte may have. The characters follow it.
struct TextField {
  const char* name;
  std::size_t offset;
  std::size_t capacity;
};

// Records are joined in vector order with no header or separator, so an entry's index decides its
// place in the file. An empty vector gives an empty file.
template <class Rec, class Encode>
std::string EncodeAll(const std::vector<Located<Rec>>& records, Encode encode) {
  std::string out;
  for (const auto& r : records) {
    const auto bytes = encode(r.rec);
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return out;
}

// Each line, the last included, ends in CR LF; ReadLines takes both off again.
std::string EncodeLines(const std::vector<Located<std::string>>& lines) {
  std::string out;
  for (const auto& l : lines) out += l.rec + "\r\n";
  return out;
}

// Binary mode keeps CR LF and all other bytes as they are. An empty file gives an empty string;
// nullopt means it could not be opened.
std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The bytes of `name` in `dir`, noting where it was found; a fault when it is missing.
std::optional<std::string> Load(const std::string& dir, const std::string& name,
                                ContentSet& content, Faults& faults) {
  const auto path = FindFileCaseless(dir, name);
  // Set even when the file is absent, so that later messages can still name the place where it was
  // expected.
  content.origins[name] = path ? *path : dir + "/" + name;
  if (!path) {
    content.missing.insert(name);
    // `missing` holds directories as well as file names. When the whole directory is absent it
    // already has its own fault, and the file is only marked.
    if (content.missing.count(dir) == 0) AddFault(faults, dir + "/" + name, "missing");
    return std::nullopt;
  }
  auto bytes = ReadWhole(*path);
  if (!bytes) AddFault(faults, *path, "cannot be read");
  return bytes;
}

// Appends each whole record of a file to `out`. Faults do not hold records back: one with a bad
// length byte is reported and still decoded, so the entries keep the positions they have in the
// file.
template <std::size_t Size, class Rec, class Decode>
void ReadRecords(const std::string& dir, const std::string& name,
                 const std::vector<TextField>& fields, Decode decode,
                 std::vector<Located<Rec>>& out, ContentSet& content, Faults& faults) {
  const auto bytes = Load(dir, name, content, faults);
  if (!bytes) return;
  const std::string origin = content.Origin(name);
  if (bytes->size() % Size != 0) {
    AddFault(faults, origin,
             "is " + std::to_string(bytes->size()) + " bytes, not a whole number of " +
                 std::to_string(Size) + "-byte records");
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
  // Stops before a partial record: with 20-byte records, a file of 50 bytes gives two entries and
  // leaves the last 10 bytes to the fault above.
  for (std::size_t n = 0; (n + 1) * Size <= bytes->size(); ++n) {
    const std::span<const std::uint8_t, Size> record(data + n * Size, Size);
    const std::string where = origin + " record " + std::to_string(n + 1);
    for (const TextField& f : fields) {
      // Checked on the raw bytes, before decoding: a length byte of 200 in a field with a capacity
      // of 15 is a fault.
      if (record[f.offset] > f.capacity) {
        AddFault(faults, where,
                 std::string("the ") + f.name + " has length " + std::to_string(record[f.offset]) +
                     ", more than its capacity of " + std::to_string(f.capacity));
      }
    }
    out.push_back({decode(record), where});
  }
}

void ReadLines(const std::string& dir, const std::string& name,
               std::vector<Located<std::string>>& out, ContentSet& content, Faults& faults) {
  const auto bytes = Load(dir, name, content, faults);
  if (!bytes) return;
  std::size_t start = 0;
  int number = 0;
  // Lines are kept in the bytes of the file, without conversion. Empty lines are kept too, and
  // they count in the line number, which starts at 1.
  while (start < bytes->size()) {
    auto end = bytes->find('\n', start);
    if (end == std::string::npos) end = bytes->size();
    std::string line = bytes->substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back({line, content.Origin(name) + ":" + std::to_string(++number)});
    start = end + 1;
  }
}

// The name starts the record, and the three phrases lie one after another, each a length byte and
// 15 characters, which makes the steps of 16 and 32. Monsters and gatekeepers differ only in the
// two arguments.
std::vector<TextField> CombatantTexts(std::size_t name_capacity, std::size_t phrase1) {
  return {{"name", 0, name_capacity},
          {"attack phrase 1", phrase1, 15},
          {"attack phrase 2", phrase1 + 16, 15},
          {"attack phrase 3", phrase1 + 32, 15}};
}

}  // namespace

std::optional<std::string> FindFileCaseless(const std::string& dir, const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path exact = fs::path(dir) / name;
  // The exact spelling wins when several files differ only in case. Without it the first match of
  // the directory listing is taken, and the order of that listing is unspecified.
  if (fs::is_regular_file(exact, ec)) return exact.string();
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
  };
  const std::string wanted = lower(name);
  // With `ec`, a directory that cannot be opened gives an empty loop instead of an exception, and
  // the result is nullopt.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.is_regular_file(ec) && lower(entry.path().filename().string()) == wanted) {
      return entry.path().string();
    }
  }
  return std::nullopt;
}

// The keys are paths made of the directory constants and the file name, whatever directories the
// content was read from.
std::map<std::string, std::string> EncodeContentFiles(const ContentSet& content) {
  std::map<std::string, std::string> files;
  const std::string levels = std::string(kLevelsDir) + "/";
  files[levels + "castle.dat"] = EncodeAll(content.level_names, EncodeLevelName);
  files[levels + kGateFileName] = EncodeAll(content.gatekeepers, EncodeGatekeeper);
  files[levels + kWeaponFileName] = EncodeAll(content.weapons, EncodeStoreItem);
  files[levels + kArmourFileName] = EncodeAll(content.armour, EncodeStoreItem);
  files[levels + kBargainFileName] = EncodeAll(content.bargains, EncodeStoreItem);
  files[levels + kVendFileName] = EncodeAll(content.vend, EncodeStoreItem);
  files[levels + kItemInfoFileName] = EncodeAll(content.infos, EncodeItemInfo);
  files[levels + kKeeperFileName] = EncodeAll(content.keepers, EncodeKeeperLine);
  files[levels + kTrapFileName] = EncodeAll(content.traps, EncodeTrap);
  files[levels + "run.txt"] = EncodeLines(content.run_lines);
  files[levels + "tentfind.txt"] = EncodeLines(content.tent_lines);
  for (int level = 1; level <= kLevels; ++level) {
    // Levels count from 1 and the vectors from 0: level 1 is monsters[0].
    files[std::string(kMonstersDir) + "/" + MonsterFileName(level)] =
        EncodeAll(content.monsters[level - 1], EncodeMonster);
  }
  for (const auto& [name, screen] : content.screens) {
    // Screens are held as finished file bytes, so they are copied without encoding.
    files[std::string(kAnsiDir) + "/" + name] = screen.rec;
  }
  return files;
}

void ReadContentFiles(const ContentDirs& dirs, ContentSet& content, Faults& faults) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const std::string* dir : {&dirs.levels, &dirs.monsters, &dirs.ansi}) {
    // insert tells whether the path is new, so a directory that serves two purposes is reported
    // once.
    if (!fs::is_directory(*dir, ec) && content.missing.insert(*dir).second) {
      AddFault(faults, *dir, "missing (no such directory)");
    }
  }
  ReadRecords<kLevelNameSize>(dirs.levels, "castle.dat", {{"level name", 0, 20}}, DecodeLevelName,
                              content.level_names, content, faults);
  for (int level = 1; level <= kLevels; ++level) {
    ReadRecords<MonsterRecord::kSize>(dirs.monsters, MonsterFileName(level),
                                      CombatantTexts(20, MonsterRecord::kAttackPhrase1Offset),
                                      DecodeMonster, content.monsters[level - 1], content, faults);
  }
  ReadRecords<GatekeeperRecord::kSize>(dirs.levels, kGateFileName,
                                       CombatantTexts(25, GatekeeperRecord::kAttackPhrase1Offset),
                                       DecodeGatekeeper, content.gatekeepers, content, faults);
  // The four stock files share one record layout, and with it these limits.
  const std::vector<TextField> kItemTexts = {{"item name", StoreItemRecord::kItemNameOffset, 15},
                                             {"item text", StoreItemRecord::kItemTextOffset, 60}};
  ReadRecords<StoreItemRecord::kSize>(dirs.levels, kWeaponFileName, kItemTexts, DecodeStoreItem,
                                      content.weapons, content, faults);
  ReadRecords<StoreItemRecord::kSize>(dirs.levels, kArmourFileName, kItemTexts, DecodeStoreItem,
                                      content.armour, content, faults);
  ReadRecords<StoreItemRecord::kSize>(dirs.levels, kBargainFileName, kItemTexts, DecodeStoreItem,
                                      content.bargains, content, faults);
  ReadRecords<StoreItemRecord::kSize>(dirs.levels, kVendFileName, kItemTexts, DecodeStoreItem,
                                      content.vend, content, faults);
  ReadRecords<ItemInfoRecord::kSize>(dirs.levels, kItemInfoFileName,
                                     {{"key", ItemInfoRecord::kInfoKeyOffset, 2},
                                      {"first line", ItemInfoRecord::kInfoLine1Offset, 78},
                                      {"second line", ItemInfoRecord::kInfoLine2Offset, 78}},
                                     DecodeItemInfo, content.infos, content, faults);
  ReadRecords<KeeperLine::kSize>(dirs.levels, kKeeperFileName,
                                 {{"keeper line", KeeperLine::kLineOffset, 78}}, DecodeKeeperLine,
                                 content.keepers, content, faults);
  ReadRecords<TrapRecord::kSize>(dirs.levels, kTrapFileName,
                                 {{"trap name", TrapRecord::kTrapNameOffset, 25},
                                  {"first text", TrapRecord::kTrapText1Offset, 78},
                                  {"second text", TrapRecord::kTrapText2Offset, 78},
                                  {"third text", TrapRecord::kTrapText3Offset, 78}},
                                 DecodeTrap, content.traps, content, faults);
  ReadLines(dirs.levels, "run.txt", content.run_lines, content, faults);
  ReadLines(dirs.levels, "tentfind.txt", content.tent_lines, content, faults);

  // The screens are a set of files with no fixed names, so the entry "ansi" stands for the
  // directory as a whole, both here and in `missing`.
  content.origins["ansi"] = dirs.ansi;
  if (content.missing.count(dirs.ansi) != 0) {
    content.missing.insert("ansi");
    return;
  }
  for (const auto& entry : fs::directory_iterator(dirs.ansi, ec)) {
    auto name = entry.path().filename().string();
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!entry.is_regular_file(ec) || !lower.ends_with(".ans")) continue;
    if (auto bytes = ReadWhole(entry.path().string())) {
      // Stored under the lower-case name, whatever the spelling on disk, while the origin keeps
      // the real path for messages.
      content.screens[lower] = {std::move(*bytes), entry.path().string()};
    }
  }
}

}  // namespace morvek::data
