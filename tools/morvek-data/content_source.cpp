/*
 * Reads the source directory into a ContentSet, with one loader for each kind of source. A typical
 * loader parses its TOML file, walks the tables through a TableReader that checks keys and ranges,
 * and converts the values to game records that remember where they came from. Problems are
 * appended to the shared fault list and the loaders carry on, so one run can report faults from
 * many files. The records leave in the order the game files need, whatever the order of the
 * source, since for most of them the position is what tells the level.
 */
#include "content_source.h"

#include <algorithm>
#include <limits>
#include <map>

#include "screen_source.h"
#include "shops/vend_record.h"
#include "source_reader.h"

namespace morvek::data {
namespace {

// The range of the 16-bit record fields. Values are held to it before they are cast, so the casts
// below cannot cut anything off.
constexpr std::int64_t kWordMax = 65535;
// Cash is a signed 32-bit field, so it may be negative.
constexpr std::int64_t kLongMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kLongMax = std::numeric_limits<std::int32_t>::max();
// A line of run.txt or tentfind.txt is shown on one screen row.
constexpr std::size_t kMessageLineCapacity = 79;

std::string Join(const std::string& dir, const std::string& name) { return dir + "/" + name; }

// Names a table in a fault. Counting starts at 1 for the reader, so index 2 with the name Rat
// gives "monster 3 (Rat)"; without a name that is a string, only the number is shown.
std::string Describe(const char* kind, std::size_t index, const toml::table& t) {
  std::string what = std::string(kind) + " " + std::to_string(index + 1);
  if (const auto name = t["name"].value<std::string>()) what += " (" + *name + ")";
  return what;
}

// The fighting numbers that monsters and gatekeepers share.
template <class Rec>
bool ReadCombatant(TableReader& r, std::size_t name_capacity, Rec& rec) {
  // All fields are read before the result is tested, so the reader gets to see each of them even
  // when an early one is bad.
  const auto name = r.Str("name", name_capacity);
  const auto offense = r.Int("offense", 0, kWordMax);
  const auto defense = r.Int("defense", 0, kWordMax);
  const auto health = r.Int("health", 0, kWordMax);
  const auto experience = r.Int("experience", 0, kWordMax);
  const auto cash = r.Int("cash", kLongMin, kLongMax);
  const auto weapon = r.Int("weapon_strength", 0, kWordMax);
  const auto armour = r.Int("armour_strength", 0, kWordMax);
  const auto phrases = r.StrList("attack_phrases", 3, 15);
  // The values below are optionals and are dereferenced without further tests, so nothing may use
  // them before this line. `rec` is left untouched on failure.
  if (!r.ok()) return false;
  rec.Name = Text::Bytes(*name);
  rec.Offense = static_cast<std::uint16_t>(*offense);
  rec.Defense = static_cast<std::uint16_t>(*defense);
  rec.Health = static_cast<std::uint16_t>(*health);
  rec.Experience = static_cast<std::uint16_t>(*experience);
  rec.Cash = static_cast<std::int32_t>(*cash);
  rec.WeaponStrength = static_cast<std::uint16_t>(*weapon);
  rec.ArmourStrength = static_cast<std::uint16_t>(*armour);
  rec.AttackPhrase1 = Text::Bytes((*phrases)[0]);
  rec.AttackPhrase2 = Text::Bytes((*phrases)[1]);
  rec.AttackPhrase3 = Text::Bytes((*phrases)[2]);
  return true;
}

void LoadCastle(const std::string& dir, ContentSet& content, Faults& faults) {
  const std::string path = Join(dir, "castle.toml");
  const auto root = ParseTomlFile(path, faults);
  if (!root) return;
  TableReader r(*root, path, "castle", faults);
  r.CheckKeys({"names"});
  // The 20 is the capacity of the PString<20> that each name goes into; the two must change
  // together.
  const auto names = r.StrList("names", kLevels, 20);
  if (!names) return;
  for (int i = 0; i < kLevels; ++i) {
    // The names share one list in the source, so all ten carry the same place.
    content.level_names.push_back({PString<20>(Text::Bytes((*names)[i])), r.Where()});
  }
}

void LoadMonsters(const std::string& dir, ContentSet& content, Faults& faults) {
  for (int level = 1; level <= kLevels; ++level) {
    const std::string path = Join(dir, "monsters/level" + std::to_string(level) + ".toml");
    const auto root = ParseTomlFile(path, faults);
    // One unreadable level file does not keep the others from being read and checked.
    if (!root) continue;
    const auto tables = TablesOf(*root, "monster", path, faults);
    for (std::size_t i = 0; i < tables.size(); ++i) {
      if (tables[i] == nullptr) continue;
      TableReader r(*tables[i], path, Describe("monster", i, *tables[i]), faults);
      r.CheckKeys({"name", "offense", "defense", "health", "experience", "cash", "weapon_strength",
                   "armour_strength", "attack_phrases"});
      MonsterRecord m;
      // A rejected monster is left out, which moves the later ones up in the list.
      if (ReadCombatant(r, 20, m)) content.monsters[level - 1].push_back({m, r.Where()});
    }
    // Counts the tables in the source, not the records accepted, so a monster with a bad field is
    // not reported a second time as a shortage. More tables than needed pass, and a file with none
    // gets no count fault here.
    if (!tables.empty() && tables.size() < static_cast<std::size_t>(kMonstersPerLevel)) {
      AddFault(faults, path,
               "holds " + Counted(tables.size(), "monster", "monsters") + "; a level needs " +
                   std::to_string(kMonstersPerLevel));
    }
  }
}

// Sorts entries that carry a level (and a sub-key) into file order within each group and
// checks that every level 1-10 has exactly `per_group` of them.
template <class T>
void GroupByLevel(std::vector<std::pair<std::pair<int, int>, Located<T>>>& entries,
                  int groups_per_level, int per_group, const std::string& path, const char* kind,
                  std::vector<Located<T>>& out, Faults& faults) {
  // The sort is stable so that items of one group keep their source order, which CheckTrapItems
  // relies on when it asks whether '1' precedes '2'. Keys (2,1), (1,2), (1,1) come out as (1,1),
  // (1,2), (2,1).
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::map<std::pair<int, int>, int> counts;
  for (const auto& e : entries) ++counts[e.first];
  for (int level = 1; level <= kLevels; ++level) {
    for (int g = 1; g <= groups_per_level; ++g) {
      // Indexing the map creates a zero for a group that has no entry, so a level left out
      // entirely is reported as having 0 items.
      const int n = counts[{level, g}];
      if (n == per_group) continue;
      std::string group = "level " + std::to_string(level);
      if (groups_per_level > 1) group += ", machine " + std::to_string(g);
      AddFault(faults, path,
               group + " has " +
                   Counted(n, std::string(kind) + " item", std::string(kind) + " items") +
                   "; it needs exactly " + std::to_string(per_group));
    }
  }
  // Moves the records out, so `entries` is spent afterwards. This happens even when a count was
  // wrong; the fault list is what tells the caller.
  for (auto& e : entries) out.push_back(std::move(e.second));
}

// weapons.toml, armour.toml (code = strength) and bargains.toml, vending.toml (code = letter).
void LoadStock(const std::string& dir, const char* file, const char* section, bool lettered,
               bool machines, std::vector<Located<StoreItemRecord>>& out, Faults& faults) {
  const std::string path = Join(dir, file);
  const auto root = ParseTomlFile(path, faults);
  if (!root) return;
  const auto tables = TablesOf(*root, section, path, faults);
  std::vector<std::pair<std::pair<int, int>, Located<StoreItemRecord>>> entries;
  bool complete = true;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (tables[i] == nullptr) continue;
    TableReader r(*tables[i], path, Describe(section, i, *tables[i]), faults);
    if (machines) {
      r.CheckKeys({"level", "machine", "name", "letter", "price", "text"});
    } else if (lettered) {
      r.CheckKeys({"level", "name", "letter", "price", "text"});
    } else {
      r.CheckKeys({"level", "name", "strength", "price", "text"});
    }
    const auto level = r.Int("level", 1, kLevels);
    // Stock without machines gets a fixed 1, so it sorts and counts as a single group per level.
    const auto machine = machines ? r.Int("machine", 1, 2) : std::optional<std::int64_t>(1);
    const auto name = r.Str("name", 15);
    std::optional<std::int64_t> code;
    if (lettered) {
      if (const auto letter = r.Str("letter", 1)) {
        // The reader is given 1 as the capacity, so an empty string has to be caught here; the
        // size is tested first because the next test reads the first character.
        if (letter->size() != 1 || !IsItemLetter(static_cast<std::uint8_t>((*letter)[0]))) {
          AddFault(faults, r.Where(),
                   Describe(section, i, *tables[i]) + ": field 'letter' is \"" + *letter +
                       "\", not an item letter (A to N, S, T, 1, 2)");
        } else {
          code = static_cast<std::uint8_t>((*letter)[0]);
        }
      }
    } else {
      // The code is stored in one byte, and 0 is kept for carrying none, which leaves 1 to 255.
      code = r.Int("strength", 1, 255);
    }
    const auto price = r.Int("price", 0, kWordMax);
    const auto text = r.Str("text", 60);
    // `code` needs its own test: a letter outside the item table is reported directly to the fault
    // list and shows only as an empty `code`.
    if (!r.ok() || !code) {
      complete = false;
      continue;
    }
    StoreItemRecord item;
    item.ItemName = Text::Bytes(*name);
    item.ItemCode = static_cast<std::uint8_t>(*code);
    item.ItemPrice = static_cast<std::uint16_t>(*price);
    item.ItemText = Text::Bytes(*text);
    entries.push_back({{static_cast<int>(*level), static_cast<int>(*machine)}, {item, r.Where()}});
  }
  // With a rejected item the group counts would be wrong as well, and each would give a misleading
  // fault. The real cause has been reported, so the grouping is skipped.
  if (!complete || tables.empty()) return;
  GroupByLevel(entries, machines ? 2 : 1, machines ? kItemsPerMachine : kItemsPerLevel, path,
               section, out, faults);
}

void LoadGatekeepers(const std::string& dir, ContentSet& content, Faults& faults) {
  const std::string path = Join(dir, "gatekeepers.toml");
  const auto root = ParseTomlFile(path, faults);
  if (!root) return;
  // Collected by level first, so the source may list the gatekeepers in any order.
  std::map<int, Located<GatekeeperRecord>> by_level;
  const auto tables = TablesOf(*root, "gatekeeper", path, faults);
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (tables[i] == nullptr) continue;
    TableReader r(*tables[i], path, Describe("gatekeeper", i, *tables[i]), faults);
    r.CheckKeys({"level", "name", "offense", "defense", "health", "experience", "cash",
                 "weapon_strength", "armour_strength", "attack_phrases"});
    const auto level = r.Int("level", 1, kLevels);
    GatekeeperRecord g;
    // ReadCombatant comes first so that its fields are examined even when the level is bad. Its
    // name capacity is 25 here, against 20 for monsters.
    if (!ReadCombatant(r, 25, g) || !level) continue;
    if (by_level.count(static_cast<int>(*level)) != 0) {
      AddFault(faults, r.Where(), "a second gatekeeper for level " + std::to_string(*level));
      // The first gatekeeper of a level stays; a later one is only reported.
      continue;
    }
    by_level[static_cast<int>(*level)] = {g, r.Where()};
  }
  // Writes the list out in level order. The level is not stored in the record, so the position is
  // all that carries it. A gatekeeper rejected above also shows up here as absent; a file with no
  // tables at all does not give ten such faults.
  for (int level = 1; level <= kLevels; ++level) {
    if (by_level.count(level) == 0) {
      if (!tables.empty()) {
        AddFault(faults, path, "no gatekeeper for level " + std::to_string(level));
      }
      continue;
    }
    content.gatekeepers.push_back(by_level[level]);
  }
}

// Entries keep their source order because they are found by key, not by position. Repeated keys
// are not looked for here.
void LoadInfo(const std::string& dir, ContentSet& content, Faults& faults) {
  const std::string path = Join(dir, "info.toml");
  const auto root = ParseTomlFile(path, faults);
  if (!root) return;
  const auto tables = TablesOf(*root, "info", path, faults);
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (tables[i] == nullptr) continue;
    TableReader r(*tables[i], path, "info " + std::to_string(i + 1), faults);
    r.CheckKeys({"key", "lines"});
    // Two characters hold the longest key that InfoKeyFor builds, "20" for the second trap of
    // level 10.
    const auto key = r.Str("key", 2);
    const auto lines = r.StrList("lines", 2, 78);
    if (!r.ok()) continue;
    ItemInfoRecord info;
    info.InfoKey = Text::Bytes(*key);
    info.InfoLine1 = Text::Bytes((*lines)[0]);
    info.InfoLine2 = Text::Bytes((*lines)[1]);
    content.infos.push_back({info, r.Where()});
  }
}

// Works as LoadGatekeepers does: collect by level, keep the first of two, then write out levels 1
// to 10. The position again stands for the level, which KeeperLine is not given.
void LoadKeepers(const std::string& dir, ContentSet& content, Faults& faults) {
  const std::string path = Join(dir, "keepers.toml");
  const auto root = ParseTomlFile(path, faults);
  if (!root) return;
  std::map<int, Located<KeeperLine>> by_level;
  const auto tables = TablesOf(*root, "keeper", path, faults);
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (tables[i] == nullptr) continue;
    TableReader r(*tables[i], path, "keeper " + std::to_string(i + 1), faults);
    r.CheckKeys({"level", "line"});
    const auto level = r.Int("level", 1, kLevels);
    const auto line = r.Str("line", 78);
    if (!r.ok()) continue;
    if (by_level.count(static_cast<int>(*level)) != 0) {
      AddFault(faults, r.Where(), "a second keeper line for level " + std::to_string(*level));
      continue;
    }
    KeeperLine k;
    k.Line = Text::Bytes(*line);
    by_level[static_cast<int>(*level)] = {k, r.Where()};
  }
  for (int level = 1; level <= kLevels; ++level) {
    if (by_level.count(level) == 0) {
      if (!tables.empty()) {
        AddFault(faults, path, "no keeper line for level " + std::to_string(level));
      }
      continue;
    }
    content.keepers.push_back(by_level[level]);
  }
}

// Collects by number and writes out in number order. The bounds are checked here only for their
// range; whether `high` is below `low` is left to CheckTraps.
void LoadTraps(const std::string& dir, ContentSet& content, Faults& faults) {
  const std::string path = Join(dir, "traps.toml");
  const auto root = ParseTomlFile(path, faults);
  if (!root) return;
  std::map<int, Located<TrapRecord>> by_number;
  const auto tables = TablesOf(*root, "trap", path, faults);
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (tables[i] == nullptr) continue;
    TableReader r(*tables[i], path, Describe("trap", i, *tables[i]), faults);
    r.CheckKeys({"number", "name", "effect", "low", "high", "text"});
    const auto number = r.Int("number", 1, kTrapCount);
    const auto name = r.Str("name", 25);
    const auto effect = r.Str("effect", 1);
    const auto low = r.Int("low", 0, kWordMax);
    const auto high = r.Int("high", 0, kWordMax);
    const auto text = r.StrList("text", 3, 78);
    if (!r.ok()) continue;
    // An empty string must fail on its size before the first character is read. The test stands
    // ahead of the duplicate test, so a trap with a bad effect does not claim its number, and a
    // later valid one can still take it.
    if (effect->size() != 1 || !IsTrapEffect(static_cast<std::uint8_t>((*effect)[0]))) {
      AddFault(faults, r.Where(),
               Describe("trap", i, *tables[i]) + ": field 'effect' is \"" + *effect +
                   "\", not one of H, C, M, L, X");
      continue;
    }
    if (by_number.count(static_cast<int>(*number)) != 0) {
      AddFault(faults, r.Where(), "a second trap number " + std::to_string(*number));
      continue;
    }
    TrapRecord t;
    t.TrapNo = static_cast<std::uint8_t>(*number);
    t.TrapName = Text::Bytes(*name);
    t.TrapEffect = static_cast<std::uint8_t>((*effect)[0]);
    t.TrapLow = static_cast<std::uint16_t>(*low);
    t.TrapHigh = static_cast<std::uint16_t>(*high);
    t.TrapText1 = Text::Bytes((*text)[0]);
    t.TrapText2 = Text::Bytes((*text)[1]);
    t.TrapText3 = Text::Bytes((*text)[2]);
    by_number[static_cast<int>(*number)] = {t, r.Where()};
  }
  // A trap turned away above has no entry either, so its number is reported as absent too unless
  // another table supplied it.
  for (int n = 1; n <= kTrapCount; ++n) {
    if (by_number.count(n) == 0) {
      if (!tables.empty()) AddFault(faults, path, "no trap number " + std::to_string(n));
      continue;
    }
    content.traps.push_back(by_number[n]);
  }
}

}  // namespace

// Appends to the lists of `content`, so it expects a fresh set; a second call on the same set
// would double the records. Success is judged by the caller from `faults`.
void LoadContentSource(const std::string& dir, ContentSet& content, Faults& faults) {
  const std::pair<const char*, const char*> sources[] = {
      {"castle.dat", "castle.toml"},       {kGateFileName, "gatekeepers.toml"},
      {kWeaponFileName, "weapons.toml"},   {kArmourFileName, "armour.toml"},
      {kBargainFileName, "bargains.toml"}, {kVendFileName, "vending.toml"},
      {kItemInfoFileName, "info.toml"},    {kKeeperFileName, "keepers.toml"},
      {kTrapFileName, "traps.toml"},       {"run.txt", "run.txt"},
      {"tentfind.txt", "tentfind.txt"},    {"ansi", "ansi"}};
  // Done before any loading, so that a later fault about a whole file names the source to edit
  // even if that source gave no records. With the directory "content", castle.dat maps to
  // content/castle.toml.
  for (const auto& [game_file, source] : sources) content.origins[game_file] = Join(dir, source);
  for (int level = 1; level <= kLevels; ++level) {
    content.origins[MonsterFileName(level)] =
        Join(dir, "monsters/level" + std::to_string(level) + ".toml");
  }
  LoadCastle(dir, content, faults);
  LoadMonsters(dir, content, faults);
  LoadGatekeepers(dir, content, faults);
  LoadStock(dir, "weapons.toml", "weapon", false, false, content.weapons, faults);
  LoadStock(dir, "armour.toml", "armour", false, false, content.armour, faults);
  LoadStock(dir, "bargains.toml", "bargain", true, false, content.bargains, faults);
  LoadStock(dir, "vending.toml", "item", true, true, content.vend, faults);
  LoadInfo(dir, content, faults);
  LoadKeepers(dir, content, faults);
  LoadTraps(dir, content, faults);
  // The two message files are plain text, one record to a line, and replace the lists instead of
  // adding to them.
  content.run_lines = ReadTextLinesSource(Join(dir, "run.txt"), kMessageLineCapacity, faults);
  content.tent_lines = ReadTextLinesSource(Join(dir, "tentfind.txt"), kMessageLineCapacity, faults);
  LoadScreenSources(Join(dir, "ansi"), content, faults);
}

}  // namespace morvek::data
