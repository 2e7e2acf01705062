// The item letters and their effects, the gamble's prizes, the potion quantity and the
// refusal orders of the bargain bin and the machines.
#include <gtest/gtest.h>

#include <string>

#include "shops/store.h"
#include "shops/vending.h"
#include "support/game_fixture.h"

namespace morvek::testing {
namespace {

class ItemLetterTest : public RemoteGameTest {};

// The values make each effect visible: 600 gives whole results for the percentage raises, Health
// is below MaxHealth so a refill shows, and level 4 gives traps 7 and 8. Potions, tent, trap and
// used letters keep the values of a new record.
PlayerRecord Buyer() {
  PlayerRecord p;
  p.MazeLevel = 4;
  p.Offense = 600;
  p.Defense = 600;
  p.Wisdom = 600;
  p.Health = 5;
  p.MaxHealth = 40;
  p.MovesLeft = 100;
  p.MovesBonus = 5;
  p.Cash = 1000;
  return p;
}

TEST_F(ItemLetterTest, EachLetterChangesItsFieldAndOnlyOnceLettersAreRecorded) {
  struct Case {
    char letter;
    const char* field;
    int expected;
    bool once;
  };
  // From 600, raises of 10, 15, 20 and 25 percent give 660, 690, 720 and 750. F, M and S add 30,
  // 20 and 10 moves. E, H, T, 1 and 2 may be used again and so leave no letter behind, while Z is
  // recorded although Offense stays at 600.
  const Case cases[] = {
      {'A', "Offense", 660, true},   {'B', "Wisdom", 660, true},    {'C', "Defense", 690, true},
      {'E', "Health", 40, false},    {'F', "MovesLeft", 130, true}, {'G', "Offense", 690, true},
      {'H', "Potions", 3, false},    {'I', "Defense", 690, true},   {'J', "Wisdom", 720, true},
      {'K', "Wisdom", 750, true},    {'L', "Offense", 690, true},   {'M', "MovesLeft", 120, true},
      {'N', "Defense", 720, true},   {'S', "MovesLeft", 110, true}, {'T', "HasTent", 1, false},
      {'1', "TrapNumber", 7, false}, {'2', "TrapNumber", 8, false}, {'Z', "Offense", 600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter));
    PlayerRecord& p = g().caller.CurrentPlayer;
    p = Buyer();
    // The quantity 3 counts only for H, which adds three potions; the other letters have their
    // effect once.
    ApplyItem(g(), static_cast<std::uint8_t>(c.letter), 3);
    const std::string field = c.field;
    // A field name not listed here falls through to TrapNumber, so a new field in the table needs
    // its own branch.
    const int value = field == "Offense"     ? p.Offense
                      : field == "Defense"   ? p.Defense
                      : field == "Wisdom"    ? p.Wisdom
                      : field == "Health"    ? p.Health
                      : field == "MovesLeft" ? p.MovesLeft
                      : field == "Potions"   ? p.Potions
                      : field == "HasTent"   ? p.HasTent
                                             : p.TrapNumber;
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(p.BargainsUsed.text(), c.once ? Text::Bytes(std::string(1, c.letter)) : Text());
  }
  PlayerRecord& p = g().caller.CurrentPlayer;
  p = Buyer();
  ApplyItem(g(), 'F', 1);
  ApplyItem(g(), 'S', 1);
  EXPECT_EQ(p.MovesBonus, 5 + 30 + 10) << "F and S raise the daily budget too";
  // Letters are appended in the order they are applied.
  EXPECT_EQ(p.BargainsUsed.text(), Text("FS"));
}

TEST_F(ItemLetterTest, RaisesStopAtTheCeilingAndAFullRecordDropsNewLetters) {
  EXPECT_EQ(RaiseByPercent(600, 10), 660);
  // 64000 plus 10 percent would be 70400, so the ceiling of 65000 applies.
  EXPECT_EQ(RaiseByPercent(64000, 10), 65000);
  EXPECT_EQ(RaiseByPercent(65535, 25), 65000) << "no 16-bit overflow on the way";
  // 10 percent of 9 is 0.9, which is cut to 0, so a very low value does not rise at all.
  EXPECT_EQ(RaiseByPercent(9, 10), 9) << "integer division";
  EXPECT_EQ(AddStrength(64900, 200), 65000);

  PlayerRecord& p = g().caller.CurrentPlayer;

  p = Buyer();
  // These 25 letters fill the field. Z is left out, so it would be added if there were room;
  // instead the stored letters must stay as they are.
  p.BargainsUsed = Text("ABCDEFGHIJKLMNOPQRSTUVWXY");
  ApplyItem(g(), 'Z', 1);
  EXPECT_EQ(p.BargainsUsed.text(), Text("ABCDEFGHIJKLMNOPQRSTUVWXY"));
}

TEST_F(ItemLetterTest, TrapLettersGiveTheTrapsOfTheLevel) {
  // Level n offers traps 2n - 1 and 2n: 1 and 2 on level 1, 5 and 6 on level 3, 19 and 20 on level
  // 10.
  for (int level : {1, 3, 10}) {
    PlayerRecord& p = g().caller.CurrentPlayer;
    p = Buyer();
    p.MazeLevel = static_cast<std::uint8_t>(level);
    ApplyItem(g(), '1', 1);
    EXPECT_EQ(p.TrapNumber, 2 * level - 1);
    // The trap from letter 1 is still held here and is simply replaced. ApplyItem does not enforce
    // the limit of one trap; CanBuyBargain has to be asked first.
    ApplyItem(g(), '2', 1);
    EXPECT_EQ(p.TrapNumber, 2 * level);
  }
}

TEST(GamblePrize, EveryDrawPaysByTheTable) {
  struct Case {
    int first, last;
    std::int32_t prize;
  };
  // The ranges include both ends and cover 1 to 100 without gap or overlap. 60 of the 100 numbers
  // lose; if all are equally likely, the prizes average 330 a draw.
  const Case rows[] = {{1, 60, 0},     {61, 80, 400},  {81, 85, 600},  {86, 90, 800},
                       {91, 95, 1000}, {96, 97, 1500}, {98, 99, 2000}, {100, 100, 6000}};
  for (const Case& row : rows) {
    for (int r = row.first; r <= row.last; ++r) EXPECT_EQ(GamblePrize(r), row.prize) << r;
  }
}

TEST_F(ItemLetterTest, TheGambleShowsItsOutcomeAndPaysThePrize) {
  // Over many draws every outcome text and only table prizes appear.
  PlayerRecord& p = g().caller.CurrentPlayer;
  p = Buyer();
  bool lost = false;
  bool won = false;
  // With 60 losing numbers in 100, drawn evenly, 200 draws without a win or without a loss are
  // practically impossible, so the two checks after the loop do not depend on luck.
  for (int i = 0; i < 200; ++i) {
    const std::int32_t before = p.Cash;
    GambleDraw(g());
    const std::string sent = caller().TakeSent();
    // The difference is the prize alone because GambleDraw takes no stake; if it did, a loss would
    // not come out as 0.
    const std::int32_t prize = p.Cash - before;
    if (prize == 0) {
      lost = true;
      EXPECT_NE(sent.find("Sorry you lose!"), std::string::npos);
    } else {
      won = true;
      EXPECT_NE(sent.find("WINNER!  You grab"), std::string::npos);
      EXPECT_NE(sent.find(std::to_string(prize)), std::string::npos);
    }
    // The search starts at 2 to allow a line break at the very start of the text.
    EXPECT_EQ(sent.find("\r\n", 2), std::string::npos) << "neither text ends its line";
  }
  EXPECT_TRUE(lost);
  EXPECT_TRUE(won);
}

TEST(PotionQuantity, TheMostACallerCanTake) {
  struct Case {
    int potions;
    std::int32_t cash;
    std::uint16_t price;
    int max;
  };
  // The result is the smaller of the room left, 5 minus the potions held, and cash divided by
  // price. 2560 / 10 is 256, which would turn into 0 if squeezed into a byte before the
  // comparison. 25 / 10 is cut to 2. A price of 0 must not reach the division.
  const Case cases[] = {
      {3, 100000, 10, 2}, {0, 2560, 10, 5}, {0, 100000, 20000, 5},
      {0, 25, 10, 2},     {4, 0, 0, 1},     {0, 5, 0, 5},  // free potions: the carry limit
  };
  for (const Case& c : cases) {
    PlayerRecord p;
    p.Potions = static_cast<std::uint8_t>(c.potions);
    p.Cash = c.cash;
    EXPECT_EQ(MaxPotions(p, c.price), c.max) << c.potions << " " << c.cash << " " << c.price;
  }
}

TEST(CanBuyBargain, RefusesInItsOrder) {
  struct Case {
    const char* what;
    char letter;
    int potions, tent, trap;
    const char* used;
    const char* refusal;  // nullptr: allowed
  };
  // The first four refusals list the letter as used too, so a carry limit has to be reported
  // before the once-only rule. A carries on to that rule despite five potions, a tent and a trap,
  // since each limit concerns its own letters; "BA" shows that the whole list is searched, not
  // just its start.
  const Case cases[] = {
      {"five potions", 'H', 5, 1, 1, "H",
       "\v1\vcYou may only carry 5 potions with you at a time ..."},
      {"four potions", 'H', 4, 0, 0, "", nullptr},
      {"second tent", 'T', 5, 1, 1, "T", "\v1\vcYou already have some camouflage ..."},
      {"second trap", '2', 5, 1, 3, "2", "\v1\vcYou can only carry one trap at a time!"},
      {"once only", 'A', 5, 1, 1, "BA", "\v1\vcSorry you can only purchase this once!"},
      {"gamble again", 'D', 5, 1, 1, "", nullptr},
      {"first trap", '1', 0, 0, 0, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerRecord p;
    p.Potions = static_cast<std::uint8_t>(c.potions);
    p.HasTent = static_cast<std::uint8_t>(c.tent);
    p.TrapNumber = static_cast<std::uint8_t>(c.trap);
    p.BargainsUsed = Text::Bytes(c.used);
    p.Cash = 0;  // the cash test is not part of this
    const auto refusal = CanBuyBargain(p, static_cast<std::uint8_t>(c.letter));
    if (c.refusal == nullptr) {
      EXPECT_FALSE(refusal.has_value());
    } else {
      // This has to stop the test, because reading an empty optional on the next line would be
      // undefined.
      ASSERT_TRUE(refusal.has_value());
      EXPECT_EQ(*refusal, Text::Bytes(c.refusal));
    }
  }
}

TEST(CanBuyFromMachine, RefusesInItsOrderWithTheCashBeforeTheOnceRule) {
  struct Case {
    const char* what;
    const char* code;
    std::uint16_t price;
    int potions, tent, trap;
    std::int32_t cash;
    const char* used;
    const char* refusal;
  };
  // A price of 900 with no cash shows that the carry limits come before the cash test. A costs 900
  // and then 90 against 100 in cash with the letter already used: the first is refused for cash,
  // the second for the repeat.
  const Case cases[] = {
      {"five potions", "H", 900, 5, 0, 0, 0, "H",
       "You may only carry 5 potions with you at a time ..."},
      {"second tent", "T", 900, 0, 1, 0, 0, "T", "You have already have some camouflage ..."},
      {"second trap", "12", 900, 0, 0, 4, 0, "1", "You can only carry one trap at a time!"},
      {"no cash, bought before", "A", 900, 0, 0, 0, 100, "A", "You don't have enough cash!"},
      {"bought before", "A", 90, 0, 0, 0, 100, "A", "Sorry you can only purchase this once!"},
      {"a trap by number", "5", 90, 0, 0, 0, 100, "", nullptr},
      {"a potion", "H", 90, 4, 0, 0, 100, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MachineItem item;
    item.ItemCodeText = Text::Bytes(c.code);
    item.ItemPrice = c.price;
    PlayerRecord p;
    p.Potions = static_cast<std::uint8_t>(c.potions);
    p.HasTent = static_cast<std::uint8_t>(c.tent);
    p.TrapNumber = static_cast<std::uint8_t>(c.trap);
    p.Cash = c.cash;
    p.BargainsUsed = Text::Bytes(c.used);
    const auto refusal = CanBuyFromMachine(p, item);
    if (c.refusal == nullptr) {
      EXPECT_FALSE(refusal.has_value());
    } else {
      ASSERT_TRUE(refusal.has_value());
      EXPECT_EQ(*refusal, Text::Bytes(c.refusal));
    }
  }
  MachineItem item;
  // Codes that read as 1 to 20 are trap numbers, matching two traps for each of ten levels; 21 and
  // letters give 0, meaning no trap. Only the first pair names its type, and the others take it
  // over.
  for (const auto& [code, trap] :
       {std::pair{"12", 12}, {"5", 5}, {"20", 20}, {"21", 0}, {"H", 0}}) {
    item.ItemCodeText = Text::Bytes(code);
    EXPECT_EQ(MachineTrapNumber(item), trap) << code;
  }
}

}  // namespace
}  // namespace morvek::testing
