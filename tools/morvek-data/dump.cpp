#include "dump.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "combat/gate_record.h"
#include "combat/monster_record.h"
#include "cp437_text.h"
#include "db/maze_record.h"
#include "db/mazes.h"
#include "db/player_record.h"
#include "play/config_record.h"
#include "screen_source.h"
#include "shops/item_records.h"
#include "shops/trap_record.h"
#include "shops/vend_record.h"
#include "toml_writer.h"

namespace morvek::data {
namespace {

// Works byte by byte. The unsigned char parameter matters because tolower is undefined for
// negative values, which a plain char above 127 can be.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string S(const Text& t) { return t.str(); }

// Calls `each(record bytes, index from 0)` for every whole record; notes a partial tail.
template <std::size_t Size>
void ForRecords(const std::string& bytes, TomlWriter& w,
                const std::function<void(std::span<const std::uint8_t, Size>, int)>& each) {
  // The decoders take unsigned bytes, so the string's buffer is viewed in place rather than
  // copied; the spans are valid while `bytes` lives.
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // The division rounds down, so a tail is never handed to a decoder. With a 100-byte record, 250
  // bytes give two calls and a note about 50 bytes; an empty file gives neither.
  const std::size_t count = bytes.size() / Size;
  for (std::size_t n = 0; n < count; ++n) {
    each(std::span<const std::uint8_t, Size>(data + n * Size, Size), static_cast<int>(n));
  }
  // The note goes to `w` after the last record, so a callback that collects values elsewhere must
  // still output `w`.
  if (bytes.size() % Size != 0) {
    w.Blank();
    w.Comment("the file ends in " + std::to_string(bytes.size() % Size) +
              " bytes that are not a whole record");
  }
}

// Shared by monsters and gatekeepers, which are separate record types with the same field names.
// The caller opens the section first, and writes any key of its own, such as the level, before
// these.
template <class Rec>
void Combatant(TomlWriter& w, const Rec& r) {
  w.Str("name", S(r.Name));
  w.Int("offense", r.Offense);
  w.Int("defense", r.Defense);
  w.Int("health", r.Health);
  w.Int("experience", r.Experience);
  w.Int("cash", r.Cash);
  w.Int("weapon_strength", r.WeaponStrength);
  w.Int("armour_strength", r.ArmourStrength);
  w.StrList("attack_phrases", {S(r.AttackPhrase1), S(r.AttackPhrase2), S(r.AttackPhrase3)});
}

// ItemCode has two readings: a letter in the lettered files (bargains and vending items), a
// strength number for weapons and armour. The caller must pass the flag that suits the file, since
// nothing in the record tells them apart.
void StockItem(TomlWriter& w, const StoreItemRecord& item, bool lettered) {
  w.Str("name", S(item.ItemName));
  if (lettered) {
    w.Str("letter", std::string(1, static_cast<char>(item.ItemCode)));
  } else {
    w.Int("strength", item.ItemCode);
  }
  w.Int("price", item.ItemPrice);
  w.Str("text", S(item.ItemText));
}

// Level and machine are not read from the record; they follow from its position in the file. A
// missing or extra record would therefore shift the numbers of those after it.
std::string DumpStock(const std::string& bytes, const char* section, bool lettered, bool machines) {
  TomlWriter w;
  ForRecords<StoreItemRecord::kSize>(bytes, w, [&](auto b, int n) {
    const auto item = DecodeStoreItem(b);
    w.Section(section);
    if (machines) {
      // `n` counts from 0 and the printed numbers from 1. The remainder is taken before the
      // division: were there 12 items to a level and 4 to a machine, n = 17 would be level 2,
      // remainder 5, machine 2.
      w.Int("level", n / kVendItemsPerLevel + 1);
      w.Int("machine", n % kVendItemsPerLevel / kItemsPerMachine + 1);
    } else {
      w.Int("level", n / kItemsPerLevel + 1);
    }
    StockItem(w, item, lettered);
  });
  return w.str();
}

// One character per cell of a master maze: walls, open cells and the square codes.
char MasterGlyph(const MazeCell& c) {
  // Content goes before Wall: the wall flag is looked at when the square holds nothing else.
  if (c.Content == kEmpty) return c.Wall != 0 ? '#' : ' ';
  // All trap codes share one glyph; DrawMaze lists their numbers below the map.
  if (IsTrapCode(c.Content)) return '^';
  return static_cast<char>(c.Content);
}

// A player's copy: seen squares, and what he knows of.
char CopyGlyph(const MazeCell& c) {
  if (IsTrapCode(c.Content)) return '^';
  if (c.Content != kEmpty) return static_cast<char>(c.Content);
  // In a player's copy a nonzero Wall marks a seen square, not a wall, which is why the copies
  // need a glyph function of their own.
  return c.Wall != 0 ? '.' : ' ';
}

// Maze coordinates start at 1 in both directions. Each y becomes one text line, indented by two
// spaces, so square x stands in text column x + 2.
void DrawMaze(std::ostringstream& out, const MazeRecord& m, char (*glyph)(const MazeCell&)) {
  std::string traps;
  for (int y = 1; y <= MazeRecord::kHeight; ++y) {
    out << "  ";
    for (int x = 1; x <= MazeRecord::kWidth; ++x) {
      const MazeCell& c = m.At(x, y);
      out << glyph(c);
      // Trap numbers are gathered while the rows are drawn and printed once after the map. A trap
      // code of 7 at x 3, y 5 would be listed as (3,5)=7.
      if (IsTrapCode(c.Content)) {
        traps +=
            " (" + std::to_string(x) + "," + std::to_string(y) + ")=" + std::to_string(c.Content);
      }
    }
    out << "\n";
  }
  if (!traps.empty()) out << "  traps:" << traps << "\n";
}

std::string DumpMazes(const std::string& bytes, bool copies) {
  std::ostringstream out;
  if (copies) {
    out << "# playmaze.db: every character's copies of the ten levels. '.' seen, ' ' not seen,\n"
           "# ^ a trap he knows of (numbers listed), P a body or tent dealt with this visit.\n";
  } else {
    out << "# mazes.db: the master mazes. # wall, S store, G gatekeeper, V vending machine,\n"
           "# K key, P sleeping player, T tent, ^ trap (numbers listed).\n";
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  // The same rounding down as in ForRecords, which is not used here because its tail note needs a
  // TomlWriter.
  const std::size_t count = bytes.size() / MazeRecord::kSize;
  for (std::size_t n = 0; n < count; ++n) {
    const MazeRecord m = DecodeMaze(std::span<const std::uint8_t, MazeRecord::kSize>(
        data + n * MazeRecord::kSize, MazeRecord::kSize));
    out << "\n# record " << n + 1;
    // The copies lie in blocks of kMazeBlockSize consecutive records, one level each. With ten to
    // a block, n = 23 is record 24, block 3, level 4. In the master file the record number is the
    // level itself.
    if (copies) {
      out << " (block " << n / kMazeBlockSize + 1 << ", level " << n % kMazeBlockSize + 1 << ")";
    } else {
      out << " (level " << n + 1 << ")";
    }
    out << ": " << Cp437ToUtf8(m.Name.view()) << "\n";
    DrawMaze(out, m, copies ? CopyGlyph : MasterGlyph);
  }
  if (bytes.size() % MazeRecord::kSize != 0) {
    out << "\n# the file ends in " << bytes.size() % MazeRecord::kSize
        << " bytes that are not a whole record\n";
  }
  return out.str();
}

// Free slots are written too, so that "record" stays the position in the file, counted from 1. The
// keys are the record's own field names, unlike the lower-case keys of the content files.
std::string DumpPlayers(const std::string& bytes) {
  TomlWriter w;
  w.Comment("players.db: one section per record");
  ForRecords<PlayerRecord::kSize>(bytes, w, [&](auto b, int n) {
    const PlayerRecord p = DecodePlayer(b);
    w.Section("player");
    w.Int("record", n + 1);
    w.Int("SlotFree", p.SlotFree);
    w.Str("UserName", S(p.UserName));
    w.Str("CharacterName", S(p.CharacterName));
    w.Int("Alive", p.Alive);
    w.Str("LastDatePlayed", S(p.LastDatePlayed));
    w.Str("LastTimePlayed", S(p.LastTimePlayed));
    w.Str("CharacterClass", std::string(1, static_cast<char>(p.CharacterClass)));
    w.Int("CharacterLevel", p.CharacterLevel);
    w.Int("MazeLevel", p.MazeLevel);
    w.Int("GatekeepersKilled", p.GatekeepersKilled);
    w.Int("LastLevelKey", p.LastLevelKey);
    w.Int("MazeX", p.MazeX);
    w.Int("MazeY", p.MazeY);
    w.Int("Offense", p.Offense);
    w.Int("Defense", p.Defense);
    w.Int("Wisdom", p.Wisdom);
    w.Int("Health", p.Health);
    w.Int("MaxHealth", p.MaxHealth);
    w.Int("Experience", p.Experience);
    w.Int("FindPercent", p.FindPercent);
    w.Int("Cash", p.Cash);
    w.Int("MovesLeft", p.MovesLeft);
    w.Int("WeaponStrength", p.WeaponStrength);
    w.Int("ArmourStrength", p.ArmourStrength);
    w.Int("Potions", p.Potions);
    w.Int("HasTent", p.HasTent);
    w.Int("MovesBonus", p.MovesBonus);
    w.Int("TrapNumber", p.TrapNumber);
    w.Str("BargainsUsed", S(p.BargainsUsed));
    w.StrList("AttackPhrases", {S(p.AttackPhrase1), S(p.AttackPhrase2), S(p.AttackPhrase3)});
  });
  return w.str();
}

std::string DumpConfig(const std::string& bytes) {
  TomlWriter w;
  w.Comment("MORVEK.CFG");
  // The decoder takes exactly kSize bytes, so a shorter file is described and not decoded. Of a
  // longer file the first kSize bytes are used.
  if (bytes.size() < ConfigRecord::kSize) {
    w.Comment("the file is " + std::to_string(bytes.size()) + " bytes, shorter than its " +
              std::to_string(ConfigRecord::kSize) + "-byte record");
    return w.str();
  }
  const ConfigRecord c = DecodeConfig(std::span<const std::uint8_t, ConfigRecord::kSize>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), ConfigRecord::kSize));
  w.Str("CastleName", S(c.CastleName));
  w.Str("SysopName", S(c.SysopName));
  w.Int("StartingCash", c.StartingCash);
  w.Int("MovesPerDay", c.MovesPerDay);
  w.Int("DaysBeforePurge", c.DaysBeforePurge);
  w.Int("TitleScreenCount", c.TitleScreenCount);
  w.StrList("AttackPhrases", {S(c.AttackPhrase1), S(c.AttackPhrase2), S(c.AttackPhrase3)});
  w.Str("DropfilePath", S(c.DropfilePath));
  w.Str("LogFile", S(c.LogFile));
  w.Str("DatabasePath", S(c.DatabasePath));
  w.Str("AnsiPath", S(c.AnsiPath));
  w.Str("LevelPath", S(c.LevelPath));
  w.Str("MonsterPath", S(c.MonsterPath));
  return w.str();
}

// Splits at LF and drops one CR before it, so both line endings come out as LF. A last line
// without a line end gets one: "A", CR, LF, "B" becomes two complete lines.
std::string DumpLines(const std::string& bytes) {
  std::string out;
  std::size_t start = 0;
  while (start < bytes.size()) {
    auto end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += Cp437ToUtf8(line) + "\n";
    // Steps over the LF. When none was found this passes the size, which ends the loop.
    start = end + 1;
  }
  return out;
}

// Expects `name` in lower case; the constants for the gate and trap files are lowered to match it.
// At most one branch runs, so the shared writer is still empty when that branch starts. The result
// is nullopt for an unknown name, not for damaged contents.
std::optional<std::string> DumpByName(const std::string& name, const std::string& bytes) {
  TomlWriter w;
  if (name == "castle.dat") {
    std::vector<std::string> names;
    // The names form a single list, so they are collected first and written through a second
    // writer. `w` then holds at most the note on a partial tail, which is put after the list.
    ForRecords<kLevelNameSize>(bytes, w,
                               [&](auto b, int) { names.push_back(S(DecodeLevelName(b))); });
    TomlWriter head;
    head.StrList("names", names);
    return head.str() + w.str();
  }
  // Ten characters are "level", one digit and ".dat". The length is tested first, so name[5]
  // exists when it is read.
  if (name.size() == 10 && name.starts_with("level") && name.ends_with(".dat") &&
      std::isdigit(static_cast<unsigned char>(name[5]))) {
    const int digit = name[5] - '0';
    // One digit has to number ten levels, so level0.dat holds level 10.
    w.Comment("the monsters of level " + std::to_string(digit == 0 ? 10 : digit));
    ForRecords<MonsterRecord::kSize>(bytes, w, [&](auto b, int) {
      w.Section("monster");
      Combatant(w, DecodeMonster(b));
    });
    return w.str();
  }
  if (name == Lower(kGateFileName)) {
    ForRecords<GatekeeperRecord::kSize>(bytes, w, [&](auto b, int n) {
      w.Section("gatekeeper");
      w.Int("level", n + 1);
      Combatant(w, DecodeGatekeeper(b));
    });
    return w.str();
  }
  if (name == kWeaponFileName) return DumpStock(bytes, "weapon", false, false);
  if (name == kArmourFileName) return DumpStock(bytes, "armour", false, false);
  if (name == kBargainFileName) return DumpStock(bytes, "bargain", true, false);
  if (name == kVendFileName) return DumpStock(bytes, "item", true, true);
  if (name == kItemInfoFileName) {
    ForRecords<ItemInfoRecord::kSize>(bytes, w, [&](auto b, int) {
      const auto info = DecodeItemInfo(b);
      w.Section("info");
      w.Str("key", S(info.InfoKey));
      w.StrList("lines", {S(info.InfoLine1), S(info.InfoLine2)});
    });
    return w.str();
  }
  if (name == kKeeperFileName) {
    ForRecords<KeeperLine::kSize>(bytes, w, [&](auto b, int n) {
      w.Section("keeper");
      w.Int("level", n + 1);
      w.Str("line", S(DecodeKeeperLine(b).Line));
    });
    return w.str();
  }
  if (name == Lower(kTrapFileName)) {
    ForRecords<TrapRecord::kSize>(bytes, w, [&](auto b, int) {
      const auto t = DecodeTrap(b);
      w.Section("trap");
      w.Int("number", t.TrapNo);
      w.Str("name", S(t.TrapName));
      w.Str("effect", std::string(1, static_cast<char>(t.TrapEffect)));
      w.Int("low", t.TrapLow);
      w.Int("high", t.TrapHigh);
      w.StrList("text", {S(t.TrapText1), S(t.TrapText2), S(t.TrapText3)});
    });
    return w.str();
  }
  if (name == kVendingDbName) {
    w.Comment("vending.db: the kind of every machine used so far");
    ForRecords<VendingMachineRecord::kSize>(bytes, w, [&](auto b, int) {
      const auto m = DecodeVendingMachine(b);
      w.Section("machine");
      w.Int("MachineLevel", m.MachineLevel);
      w.Int("MachineX", m.MachineX);
      w.Int("MachineY", m.MachineY);
      w.Int("MachineKind", m.MachineKind);
    });
    return w.str();
  }
  if (name == "players.db") return DumpPlayers(bytes);
  if (name == "mazes.db") return DumpMazes(bytes, false);
  if (name == "playmaze.db") return DumpMazes(bytes, true);
  if (name == "morvek.cfg") return DumpConfig(bytes);
  if (name == "run.txt" || name == "tentfind.txt") return DumpLines(bytes);
  if (name.ends_with(".ans")) return DecompileScreen(bytes, KindOfScreen(name));
  return std::nullopt;
}

}  // namespace

std::optional<std::string> DumpFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  std::ostringstream bytes;
  // For an empty file this inserts nothing and sets the string stream's failbit, but str() still
  // returns an empty string, so the file is dumped as one without records.
  bytes << in.rdbuf();
  // Lowering applies to the name used for the choice; the file itself was opened by the path
  // exactly as given.
  const std::string name = Lower(std::filesystem::path(path).filename().string());
  auto text = DumpByName(name, bytes.str());
  if (!text) error = path + ": not a file of the game (unknown name)";
  return text;
}

}  // namespace morvek::data
