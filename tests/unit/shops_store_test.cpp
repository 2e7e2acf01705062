// The general store through the caller's screen: the front menu, the weapons counter and
// armour joint with their panels and dialogues, and the bargain bin.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "shops/store.h"
#include "unit/shops_world_test.h"

namespace morvek::testing {
namespace {

class StoreTest : public ShopWorldTest {
 protected:
  // A Walker moved to the store's square with 500 cash; tests change single fields from here.
  PlayerRecord Shopper() {
    PlayerRecord p = Walker();
    p.MazeX = kStoreX;
    p.MazeY = kStoreY;
    p.Cash = 500;
    return p;
  }
  // Runs the store with the keys, one chunk each; returns what the caller was sent.
  std::string Shop(const std::vector<std::string>& keys) {
    Keys(keys);
    EnterGeneralStore(g());
    // Unread keys would mean that a dialogue ended earlier than the script expects, so the key
    // lists must match the path exactly.
    EXPECT_EQ(caller().input().Pending(), 0u);
    return caller().TakeSent();
  }
};

TEST_F(StoreTest, FrontMenuKeeperLineAndLeaving) {
  Enter(Shopper());
  const std::string sent = Shop({"x", "L"});
  // ScreenAt gives the screen as it stood at the numbered appearance of the marker, so later
  // redraws do not disturb these rows.
  auto front = ScreenAt(sent, "What is thy wish, master : ", 1);
  EXPECT_EQ(front->Row(16), "Keeper of level 1");
  EXPECT_EQ(front->Row(17), "<W>eapons Counter, <A>rmour Joint, <B>argin Bin, <L>eave Store");
  EXPECT_EQ(front->Row(19), "[GSTORE] What is thy wish, master :");
  EXPECT_TRUE(front->Shows("STORE"));
  // The field is measured in stored bytes, colour codes included: 62 visible characters and nine
  // code pairs of 4 bytes make 98, leaving 17 of 115 for padding.
  const std::size_t menu_bytes =
      Text(
          "\v0\vw<\v1\vwW\v0\vw>eapons Counter, <\v1\vwA\v0\vw>rmour Joint, <\v1\vwB\v0\vw>argin "
          "Bin, <\v1\vwL\v0\vw>eave Store")
          .size();
  EXPECT_EQ(PaddingAfter(sent, "eave Store"), 115 - menu_bytes);
  // The second appearance is also the last only when the prompt was sent exactly twice.
  const std::size_t first = sent.find("What is thy wish");
  EXPECT_EQ(sent.find("What is thy wish", first + 1), sent.rfind("What is thy wish"))
      << "an unknown key writes nothing; only the level prompt follows";
  CallerScreen after;
  // Feeding the whole output gives the final screen, after the store was left.
  after.Feed(sent);
  EXPECT_EQ(after.Row(19), "[LEVEL1] What is thy wish, master :");
  EXPECT_EQ(after.Row(17), "You see the general store, you may <E>nter");
  EXPECT_TRUE(after.Shows("Offensive Ability")) << "the stats panel is back";
}

TEST_F(StoreTest, BuyingAndSellingAWeaponMovesCashAndOffenseAndThePanel) {
  Enter(Shopper());
  // Buy item 1, confirm with y, end the pause; sell, accept the default yes with Enter, end the
  // pause; leave the counter, then the store. Cash goes 500 - 301 = 199, and half of 301 in whole
  // numbers, 150, brings it to 349.
  const std::string sent = Shop({"W", "b", "1", "y", "\r", "s", "\r", "\r", "L", "L"});
  auto counter = ScreenAt(sent, "WEAPON", 1);
  // Name and price fill 24 columns: 12 characters, 9 spaces and the 3 digits of 301.
  EXPECT_EQ(counter->Row(3).substr(3), "1. Blade 1.1" + std::string(9, ' ') + "301");
  EXPECT_EQ(counter->Row(7).substr(3), "5. Blade 1.5" + std::string(9, ' ') + "900");
  // The text is centred: it is indented by 14 less half its length, so 14 characters start after 7
  // spaces and the 10 of [NOTHING!] after 9.
  EXPECT_EQ(counter->Row(9).substr(1), std::string(7, ' ') + "Current Weapon");
  EXPECT_EQ(counter->Row(10).substr(1), std::string(9, ' ') + "[NOTHING!]");
  EXPECT_EQ(counter->Row(17), "<B>uy Weapon, <S>ell Weapon, <L>eave weapons shop");
  EXPECT_EQ(PaddingAfter(sent, "eave weapons shop"),
            95 - Text("\v0\vw<\v1\vwB\v0\vw>uy Weapon, <\v1\vwS\v0\vw>ell Weapon, "
                      "<\v1\vwL\v0\vw>eave weapons shop")
                     .size());

  auto buy = ScreenAt(sent, "ENTER", 1);
  EXPECT_EQ(buy->Row(19), "[WEAPON] What is thy wish, master : Buy");
  EXPECT_EQ(buy->Row(20), "[CASH=500] Pick the item # or (Q=Quit) : Blade 1.1");
  EXPECT_EQ(buy->Row(21), "A fine Blade of level 1");
  EXPECT_EQ(buy->Row(22), "You sure? (Y/n) : Yeah give me it!");

  // The second counter prompt follows the purchase, when the panel has been redrawn.
  auto bought = ScreenAt(sent, "WEAPON", 2);
  EXPECT_EQ(bought->Row(10).substr(1), std::string(9, ' ') + "[Blade 1.1]");
  EXPECT_EQ(bought->Row(20), "") << "the pause cleared the dialogue";

  auto sell = ScreenAt(sent, "ENTER", 2);
  EXPECT_EQ(sell->Row(19), "[WEAPON] What is thy wish, master : Sell");
  EXPECT_EQ(sell->Row(20), "Ahhh you wish to sell your Blade 1.1, I'll give you 150");
  EXPECT_EQ(sell->Row(21), "You will have 349.  You sure? (Y/n) : Yeah take it from me!");
  auto sold = ScreenAt(sent, "WEAPON", 3);
  EXPECT_EQ(sold->Row(10).substr(1), std::string(9, ' ') + "[NOTHING!]");

  EXPECT_EQ(P().Cash, 349);
  EXPECT_EQ(P().WeaponStrength, 0);
  // Selling takes off exactly the strength that buying added.
  EXPECT_EQ(P().Offense, Walker().Offense);
}

TEST_F(StoreTest, CounterRefusalsChangeNothing) {
  struct Case {
    const char* what;
    const char* counter;
    std::uint16_t weapon, armour;
    std::int32_t cash;
    std::vector<std::string> keys;
    const char* shown;
  };
  // Each key list ends with the Enter that closes the pause. In the too poor case 300 is one short
  // of the 301 for Blade 1.1.
  const Case cases[] = {
      {"carrying a weapon",
       "W",
       3,
       0,
       500,
       {"b", "\r"},
       "Take a look pal, you are carrying a weapon!"},
      {"wearing armour",
       "A",
       0,
       3,
       500,
       {"b", "\r"},
       "Ahhh my friend, you already have some armour"},
      {"no weapon to sell",
       "W",
       0,
       0,
       500,
       {"s", "\r"},
       "You wanna sell me your hands?  Get outta here!"},
      {"no armour to sell", "A", 0, 0, 500, {"s", "\r"}, "Can't sell your skin, get outta here!"},
      {"no such item", "W", 0, 0, 500, {"b", "7", "\r"}, "Naw ferget it ..."},
      // A cursor key is the digit 2 where keys mean directions, never an item number.
      {"a cursor key", "W", 0, 0, 500, {"b", "\033[B", "\r"}, "Naw ferget it ..."},
      {"quit the pick", "A", 0, 0, 500, {"b", "q", "\r"}, "Naw ferget it ..."},
      {"too poor", "W", 0, 0, 300, {"b", "1", "\r"}, "Sorry pal, you don't got the cash"},
      {"changed his mind",
       "W",
       0,
       0,
       500,
       {"b", "2", "n", "\r"},
       "You sure? (Y/n) : Naw ferget it .."},
      {"keeps his weapon", "W", 3, 0, 500, {"s", "N", "\r"}, "You sure? (Y/n) : Naw ferget it .."},
  };
  // The caller enters once; each case then replaces the player record in place.
  Enter(Shopper());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerRecord p = Shopper();
    p.WeaponStrength = c.weapon;
    p.ArmourStrength = c.armour;
    p.Cash = c.cash;
    P() = p;
    // Counter letter, the case's own keys, then one L for the counter and one for the store.
    std::vector<std::string> keys = {c.counter};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    keys.insert(keys.end(), {"L", "L"});
    const std::string sent = Shop(keys);
    EXPECT_TRUE(ScreenAt(sent, "ENTER", 1)->Shows(c.shown));
    // Comparing encoded records covers each stored field, not only cash and strength.
    EXPECT_EQ(EncodePlayer(P()), EncodePlayer(p));
  }
}

TEST_F(StoreTest, StrengthIsCappedAndAnUnknownWeaponSellsForNothing) {
  PlayerRecord p = Shopper();
  // The fifth blade adds 200: 64900 + 200 = 65100 is held at 65000, while WeaponStrength keeps the
  // full 200. Its price of 900 leaves 100.
  p.Offense = 64900;
  p.Cash = 1000;
  Enter(p);
  // The first Enter accepts the purchase and the second ends the pause.
  Shop({"W", "b", "5", "\r", "\r", "L", "L"});
  EXPECT_EQ(P().Offense, 65000);
  EXPECT_EQ(P().WeaponStrength, 200);
  EXPECT_EQ(P().Cash, 100);

  // A strength that the weapon file no longer holds.
  P().WeaponStrength = 77;
  P().Offense = 100;
  // The weapon is found by its strength, and 77 matches no item: it sells for 0 as UNKNOWN, but
  // its 77 still comes off Offense, 100 - 77 = 23.
  const std::string sent = Shop({"W", "s", "y", "\r", "L", "L"});
  EXPECT_EQ(ScreenAt(sent, "WEAPON", 1)->Row(10).substr(1), std::string(10, ' ') + "[UNKNOWN]");
  EXPECT_TRUE(
      ScreenAt(sent, "ENTER", 1)->Shows("Ahhh you wish to sell your UNKNOWN, I'll give you 0"));
  EXPECT_EQ(P().Offense, 23);
  EXPECT_EQ(P().WeaponStrength, 0);
  EXPECT_EQ(P().Cash, 100);
}

TEST_F(StoreTest, ArmourRaisesDefense) {
  PlayerRecord p = Shopper();
  p.MazeLevel = 2;  // items 2.1 to 2.5: strengths 21 to 25, prices 210 to 250
  Enter(p);
  // Item 3 of level 2 has strength 23 and price 230.
  Shop({"A", "b", "3", "y", "\r", "L", "L"});
  EXPECT_EQ(P().ArmourStrength, 23);
  EXPECT_EQ(P().Defense, Walker().Defense + 23);
  EXPECT_EQ(P().Cash, 500 - 230);
}

TEST_F(StoreTest, BargainPanelShowsPotionsTrapAndTent) {
  PlayerRecord p = Shopper();
  p.MazeLevel = 4;
  p.Potions = 2;
  p.HasTent = 1;
  Enter(p);
  // Item 5 is the level's second trap, so level 4 gives trap 2 * 4 = 8, at a price of 60.
  const std::string sent = Shop({"B", "b", "5", "y", "\r", "L", "L"});
  auto bin = ScreenAt(sent, "BARGIN", 1);
  EXPECT_EQ(bin->Row(3).substr(3), "1. Potion 4" + std::string(11, ' ') + "10");
  EXPECT_EQ(bin->Row(9).substr(1), std::string(7, ' ') + "Potions = 2");
  EXPECT_EQ(bin->Row(10).substr(1), "  [TENT]");
  EXPECT_EQ(bin->Row(17), "<B>uy Item, <I>nformation on Item, <L>eave Bargin Bin");
  EXPECT_EQ(PaddingAfter(sent, "eave Bargin Bin"),
            95 - Text("\v0\vw<\v1\vwB\v0\vw>uy Item, <\v1\vwI\v0\vw>nformation on Item, "
                      "<\v1\vwL\v0\vw>eave Bargin Bin")
                     .size());
  auto bought = ScreenAt(sent, "BARGIN", 2);
  EXPECT_EQ(bought->Row(10).substr(1), "  [Snare 4b] [TENT]") << "trap 8 is the eighth trap item";
  EXPECT_EQ(P().TrapNumber, 8);
  EXPECT_EQ(P().Cash, 500 - 60);
  // Traps may be bought again and leave no letter behind.
  EXPECT_EQ(P().BargainsUsed.text(), Text());
}

TEST_F(StoreTest, PotionQuantityDialogues) {
  struct Case {
    const char* what;
    int potions;
    std::int32_t cash;
    std::uint16_t price;
    const char* key;
    const char* asked;  // the quantity line as the caller sees it
    const char* then;   // the next line
    int potions_after;
    std::int32_t cash_after;
  };
  // The offered maximum is the smaller of what can still be carried (5 - 3 = 2) and what the cash
  // pays for. Enter takes that maximum, a letter counts as 0 and is refused, and a cursor key is
  // not taken for a digit either. 5 * 20000 = 100000 needs more than 16 bits, both for the total
  // and for the cash.
  const Case cases[] = {
      {"enter takes the most", 3, 100000, 10, "\r", "How many potions do you want? (2 Max) : 2",
       "The Potion 1 will cost you 20", 5, 99980},
      {"too many", 3, 100000, 10, "3", "How many potions do you want? (2 Max) : 3",
       "Invalid quantity man, type something better!", 3, 100000},
      {"a letter", 0, 100, 10, "x", "How many potions do you want? (5 Max) : 0",
       "Invalid quantity man, type something better!", 0, 100},
      {"a cursor key", 0, 100, 10, "\033[B", "How many potions do you want? (5 Max) : 0",
       "Invalid quantity man, type something better!", 0, 100},
      {"what the cash allows", 0, 2560, 10, "4", "How many potions do you want? (5 Max) : 4",
       "The Potion 1 will cost you 40", 4, 2520},
      {"past 16 bits", 0, 100000, 20000, "\r", "How many potions do you want? (5 Max) : 5",
       "The Potion 1 will cost you 100000", 5, 0},
  };
  Enter(Shopper());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<StoreItemRecord> stock = BargainStock();
    // Only the potion's price changes; the file is written before the store is entered so that the
    // bin reads it.
    stock[0].ItemPrice = c.price;
    dir_.WriteFile("levels/bargin.dat", Records(stock, EncodeStoreItem));
    PlayerRecord p = Shopper();
    p.Potions = static_cast<std::uint8_t>(c.potions);
    p.Cash = c.cash;
    P() = p;
    // A refused quantity goes straight to the pause without asking, so y is sent only when a
    // purchase follows.
    const bool buys = c.potions_after != c.potions;
    std::vector<std::string> keys = {"B", "b", "1", c.key};
    if (buys) keys.push_back("y");
    keys.insert(keys.end(), {"\r", "L", "L"});
    const std::string sent = Shop(keys);
    auto dialogue = ScreenAt(sent, "ENTER", 1);
    EXPECT_EQ(dialogue->Row(20),
              "[CASH=" + std::to_string(c.cash) + "] Pick the item # or (Q=Quit) : Potion 1");
    EXPECT_EQ(dialogue->Row(21), c.asked);
    EXPECT_EQ(dialogue->Row(22), c.then);
    if (buys) {
      // Only the question's 18 columns and the answer's 14 are compared, as more may follow on
      // this row.
      EXPECT_EQ(dialogue->Row(23).substr(0, 32), "You sure? (Y/n) : Give it to me!");
    }
    EXPECT_EQ(P().Potions, c.potions_after);
    EXPECT_EQ(P().Cash, c.cash_after);
  }
}

TEST_F(StoreTest, BargainRefusalsAndInformation) {
  struct Case {
    const char* what;
    int level;
    std::int32_t cash;
    const char* used;
    std::vector<std::string> keys;
    std::vector<const char*> rows;  // rows 20 and on at the pause
  };
  // The first case fails on both counts, and the once-only rule wins over the cash, the reverse of
  // the machines. Snare 3a is trap 2 * 3 - 1 = 5, so its information is looked up under 5, whereas
  // Potion 1 is looked up under its letter H.
  const Case cases[] = {
      {"once only before the cash",
       2,
       0,
       "A",
       {"b", "4"},
       {"[CASH=0] Pick the item # or (Q=Quit) : Extra 2",
        "Sorry you can only purchase this once!"}},
      {"too poor",
       1,
       30,
       "",
       {"b", "2"},
       {"[CASH=30] Pick the item # or (Q=Quit) : Tent 1",
        "You don't got the cash on you!  Get outta here!"}},
      {"no such item",
       1,
       30,
       "",
       {"b", "0"},
       {"[CASH=30] Pick the item # or (Q=Quit) : Naw ferget it ..."}},
      {"changed his mind",
       1,
       500,
       "",
       {"b", "2", "n"},
       {"[CASH=500] Pick the item # or (Q=Quit) : Tent 1", "The Tent 1 will cost you 100",
        "You sure? (Y/n) : Naw i can't afford that"}},
      {"a trap's information",
       3,
       0,
       "",
       {"i", "3"},
       {"Pick the item # or (Q=Quit) : Snare 3a", "About 5", "More on 5"}},
      {"a letter's information",
       1,
       0,
       "",
       {"I", "1"},
       {"Pick the item # or (Q=Quit) : Potion 1", "About H", "More on H"}},
      {"no information",
       10,
       0,
       "",
       {"i", "4"},
       {"Pick the item # or (Q=Quit) : Extra 10", "Sorry I don't know anything about that item ...",
        ""}},
      {"no pick", 10, 0, "", {"i", "q"}, {"Pick the item # or (Q=Quit) : Naw ferget it ..."}},
  };
  Enter(Shopper());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerRecord p = Shopper();
    p.MazeLevel = static_cast<std::uint8_t>(c.level);
    p.Cash = c.cash;
    p.BargainsUsed = Text::Bytes(c.used);
    P() = p;
    std::vector<std::string> keys = {"B"};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    keys.insert(keys.end(), {"\r", "L", "L"});
    const std::string sent = Shop(keys);
    auto pause = ScreenAt(sent, "ENTER", 1);
    // Only the listed rows are compared; an empty string demands a blank row.
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(pause->Row(20 + static_cast<int>(i)), c.rows[i]) << "row " << 20 + i;
    }
    EXPECT_EQ(EncodePlayer(P()), EncodePlayer(p)) << "nothing changed";
  }
}

}  // namespace
}  // namespace morvek::testing
