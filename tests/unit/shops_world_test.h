// Shared by the shop tests: a world (castle_world_test.h) with a small, predictable set of
// store, machine and trap content installed in levels/ and ansi/.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shops/item_records.h"
#include "shops/trap_record.h"
#include "unit/castle_world_test.h"

namespace morvek::testing {

inline StoreItemRecord Item(const std::string& name, std::uint8_t code, std::uint16_t price,
                            const std::string& text = "") {
  StoreItemRecord rec;
  rec.ItemName = Text::Bytes(name);
  rec.ItemCode = code;
  rec.ItemPrice = price;
  rec.ItemText = Text::Bytes(text);
  return rec;
}

template <class Rec, class Encode>
std::string Records(const std::vector<Rec>& recs, Encode encode) {
  std::string file;
  for (const Rec& r : recs) {
    const auto bytes = encode(r);
    file.append(bytes.begin(), bytes.end());
  }
  return file;
}

// Weapons and armour: item i of level k has strength 20 (k - 1) + i, except level 1 item 5
// with strength 200. Level 1 prices 301, 150, 200, 250, 900; level k > 1: 100 k + 10 i.
inline std::vector<StoreItemRecord> CounterStock(const std::string& kind) {
  std::vector<StoreItemRecord> items;
  const std::uint16_t first_prices[] = {301, 150, 200, 250, 900};
  for (int k = 1; k <= 10; ++k) {
    for (int i = 1; i <= 5; ++i) {
      const auto code = static_cast<std::uint8_t>(k == 1 && i == 5 ? 200 : 20 * (k - 1) + i);
      const auto price =
          static_cast<std::uint16_t>(k == 1 ? first_prices[i - 1] : 100 * k + 10 * i);
      items.push_back(Item(kind + " " + std::to_string(k) + "." + std::to_string(i), code, price,
                           "A fine " + kind + " of level " + std::to_string(k)));
    }
  }
  return items;
}

// The fifth bargain of each level, letters D A B C E F G J M S for levels 1 to 10.
inline constexpr char kExtraLetters[] = "DABCEFGJMS";

// Bargains of level k: a potion (price 10), a tent (100), the '1' trap (40), an extra (50)
// and the '2' trap (60).
inline std::vector<StoreItemRecord> BargainStock() {
  std::vector<StoreItemRecord> items;
  for (int k = 1; k <= 10; ++k) {
    const std::string lv = std::to_string(k);
    items.push_back(Item("Potion " + lv, 'H', 10, "Heals"));
    items.push_back(Item("Tent " + lv, 'T', 100, "Shelter"));
    items.push_back(Item("Snare " + lv + "a", '1', 40, "A trap"));
    items.push_back(
        Item("Extra " + lv, static_cast<std::uint8_t>(kExtraLetters[k - 1]), 50, "Something"));
    items.push_back(Item("Snare " + lv + "b", '2', 60, "Another trap"));
  }
  return items;
}

// Machine kind 1 on level k: a potion (15), letter A (500), the '1' trap (45); kind 2: a
// tent (120), the '2' trap (65), the gamble (300). Level 9 kind 2 sells letter '5' instead
// of the gamble, level 10 kind 1 letter S (no information) instead of A.
inline std::vector<StoreItemRecord> VendStock() {
  std::vector<StoreItemRecord> items;
  for (int k = 1; k <= 10; ++k) {
    const std::string lv = std::to_string(k);
    items.push_back(Item("Vend " + lv + ".1.1", 'H', 15));
    items.push_back(Item("Vend " + lv + ".1.2", k == 10 ? 'S' : 'A', 500));
    items.push_back(Item("Vend " + lv + ".1.3", '1', 45));
    items.push_back(Item("Vend " + lv + ".2.1", 'T', 120));
    items.push_back(Item("Vend " + lv + ".2.2", '2', 65));
    items.push_back(Item("Vend " + lv + ".2.3", k == 9 ? '5' : 'D', 300));
  }
  return items;
}

// Information for every letter sold but S, and for the traps 1 to 20 ("Trap 7 facts").
inline std::vector<ItemInfoRecord> InfoRecords() {
  std::vector<std::string> keys = {"H", "T", "D", "A", "B", "C", "E", "F", "G", "J", "M"};
  for (int n = 1; n <= 20; ++n) keys.push_back(std::to_string(n));
  std::vector<ItemInfoRecord> infos;
  for (const std::string& key : keys) {
    ItemInfoRecord info;
    info.InfoKey = Text::Bytes(key.size() == 1 ? key + " " : key);  // keys are trimmed
    info.InfoLine1 = Text::Bytes("About " + key + "   ");
    info.InfoLine2 = Text::Bytes("More on " + key);
    infos.push_back(info);
  }
  return infos;
}

// Trap n: "Trap n", effect H with bounds 0 and 1 (one hit point), unless rewritten.
inline TrapRecord TrapOf(int n, std::uint8_t effect = 'H', std::uint16_t low = 0,
                         std::uint16_t high = 1) {
  TrapRecord t;
  t.TrapNo = static_cast<std::uint8_t>(n);
  t.TrapName = Text::Bytes("Trap " + std::to_string(n) + "   ");
  t.TrapEffect = effect;
  t.TrapLow = low;
  t.TrapHigh = high;
  t.TrapText1 = Text::Bytes("Story one of trap " + std::to_string(n));
  t.TrapText2 = Text("Story two");
  t.TrapText3 = Text("Story three");
  return t;
}

// The caller's screen after the sent bytes up to the end of the n-th `marker` (1-based).
inline std::unique_ptr<CallerScreen> ScreenAt(const std::string& sent, const std::string& marker,
                                              int n) {
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) {
    at = sent.find(marker, i == 0 ? 0 : at + 1);
    if (at == std::string::npos) {
      ADD_FAILURE() << "no " << n << ". " << marker;
      return std::make_unique<CallerScreen>();
    }
  }
  auto screen = std::make_unique<CallerScreen>();
  screen->Feed(sent.substr(0, at + marker.size()));
  return screen;
}

// Spaces after `menu_end` in `sent` before the line end.
inline std::size_t PaddingAfter(const std::string& sent, const std::string& menu_end, int n = 1) {
  std::size_t at = 0;
  for (int i = 0; i < n; ++i) at = sent.find(menu_end, i == 0 ? 0 : at + 1);
  if (at == std::string::npos) return 0;
  at += menu_end.size();
  std::size_t spaces = 0;
  while (at + spaces < sent.size() && sent[at + spaces] == ' ') ++spaces;
  EXPECT_EQ(sent.substr(at + spaces, 2), "\r\n");
  return spaces;
}

// A world with the shop content.
class ShopWorldTest : public WorldTest {
 protected:
  ShopWorldTest() {
    dir_.WriteFile("levels/weapon.dat", Records(CounterStock("Blade"), EncodeStoreItem));
    dir_.WriteFile("levels/armour.dat", Records(CounterStock("Mail"), EncodeStoreItem));
    dir_.WriteFile("levels/bargin.dat", Records(BargainStock(), EncodeStoreItem));
    dir_.WriteFile("levels/vend.dat", Records(VendStock(), EncodeStoreItem));
    dir_.WriteFile("levels/barinfo.dat", Records(InfoRecords(), EncodeItemInfo));
    std::vector<KeeperLine> keepers(10);
    for (int k = 1; k <= 10; ++k)
      keepers[k - 1].Line = Text::Bytes("Keeper of level " + std::to_string(k));
    dir_.WriteFile("levels/store-k.dat", Records(keepers, EncodeKeeperLine));
    traps_.clear();
    for (int n = 1; n <= 20; ++n) traps_.push_back(TrapOf(n));
    WriteTraps();
    dir_.WriteFile("levels/tentfind.txt", "You spot a tent.\r\n");
    dir_.WriteFile("ansi/genstore.ans", "STORE");
    dir_.WriteFile("ansi/vending.ans", "MACHINE");
  }

  void SetTrapRecord(int n, const TrapRecord& t) {
    traps_[n - 1] = t;
    WriteTraps();
  }
  void WriteTraps() { dir_.WriteFile("levels/TRAP.DAT", Records(traps_, EncodeTrap)); }

  PlayerRecord& P() { return g().caller.CurrentPlayer; }
  MazeCell& Master(int x, int y) { return g().caller.LevelMaze.At(x, y); }
  MazeCell& Copy(int x, int y) { return g().caller.PlayerMaze.At(x, y); }

  // The caller as a loaded player on an empty room of the known level.
  void Enter(const PlayerRecord& p) {
    AddCaller(p);
    caller().TakeSent();
  }

  std::vector<TrapRecord> traps_;
};

}  // namespace morvek::testing
