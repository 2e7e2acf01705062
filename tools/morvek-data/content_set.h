// The whole installation content in memory, as the game's records, each with the place it
// came from (a source line or a record of a game file), and the faults found in it.
#pragma once

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "combat/gate_record.h"
#include "combat/monster_record.h"
#include "text/text.h"
#include "shops/item_records.h"
#include "shops/trap_record.h"

namespace morvek::data {

inline constexpr int kLevels = 10;

template <class T>
struct Located {
  T rec;
  std::string where;  // "content/weapons.toml:12" or "weapon.dat record 3"
};

struct Fault {
  std::string where;
  std::string what;
};
using Faults = std::vector<Fault>;

// A count with its noun in the right number: "1 monster", "0 monsters", "2 pieces of armour".
inline std::string Counted(std::size_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

inline void AddFault(Faults& faults, std::string where, std::string what) {
  faults.push_back({std::move(where), std::move(what)});
}

struct ContentSet {
  std::vector<Located<PString<20>>> level_names;                      // castle.dat
  std::array<std::vector<Located<MonsterRecord>>, kLevels> monsters;  // [level - 1]
  std::vector<Located<GatekeeperRecord>> gatekeepers;
  std::vector<Located<StoreItemRecord>> weapons;
  std::vector<Located<StoreItemRecord>> armour;
  std::vector<Located<StoreItemRecord>> bargains;
  std::vector<Located<StoreItemRecord>> vend;
  std::vector<Located<ItemInfoRecord>> infos;
  std::vector<Located<KeeperLine>> keepers;
  std::vector<Located<TrapRecord>> traps;
  std::vector<Located<std::string>> run_lines;          // CP437, without line ends
  std::vector<Located<std::string>> tent_lines;         // CP437, without line ends
  std::map<std::string, Located<std::string>> screens;  // "title1.ans" -> the file's bytes
  // Where each game file's content came from ("weapon.dat" -> "content/weapons.toml"), for
  // faults about a file as a whole.
  std::map<std::string, std::string> origins;
  // Game files that could not be read at all; the rules say nothing more about them.
  std::set<std::string> missing;

  std::string Origin(const std::string& game_file) const {
    const auto it = origins.find(game_file);
    return it == origins.end() ? game_file : it->second;
  }
};

}  // namespace morvek::data
