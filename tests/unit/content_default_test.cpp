// The default content: the progression and prices that the game's balance rests on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "content_source.h"

namespace morvek::data {
namespace {

class DefaultContent : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Faults faults;
    LoadContentSource(MORVEK_CONTENT_SOURCE_DIR, content_, faults);
    ASSERT_TRUE(faults.empty()) << faults[0].where << ": " << faults[0].what;
  }
  static ContentSet content_;
};
ContentSet DefaultContent::content_;

// The strongest item of a level's counter is weaker than the weakest of the next level (so
// the next level's gear is always an upgrade), and within a level dearer items are stronger.
TEST_F(DefaultContent, GearGrowsWithPriceAndLevel) {
  for (const auto* items : {&content_.weapons, &content_.armour}) {
    ASSERT_EQ(items->size(), 50u);
    for (std::size_t i = 1; i < items->size(); ++i) {
      SCOPED_TRACE((*items)[i].where);
      EXPECT_GT((*items)[i].rec.ItemCode, (*items)[i - 1].rec.ItemCode);
      if (i % 5 != 0) {
        EXPECT_GT((*items)[i].rec.ItemPrice, (*items)[i - 1].rec.ItemPrice);
      }
    }
  }
}

// Every level's monsters, taken together, are tougher than the level below, and its
// gatekeeper is the most dangerous thing on it: he outlasts every monster, hits harder than
// they do on average, and no monster comes near his hits times his hit points.
TEST_F(DefaultContent, MonstersAndGatekeepersGrowTogether) {
  long previous = 0;
  for (int level = 1; level <= kLevels; ++level) {
    SCOPED_TRACE(level);
    const auto& monsters = content_.monsters[level - 1];
    ASSERT_EQ(monsters.size(), 20u);
    long total = 0;
    long offense = 0;
    for (const auto& m : monsters) {
      total += m.rec.Offense + m.rec.Defense + m.rec.Health;
      offense += m.rec.Offense;
    }
    EXPECT_GT(total, previous);
    previous = total;
    const auto& gate = content_.gatekeepers[level - 1].rec;
    EXPECT_GT(gate.Offense * 20L, offense);
    for (const auto& m : monsters) {
      EXPECT_GT(gate.Health, m.rec.Health) << m.rec.Name.view();
      EXPECT_GT(long{gate.Offense} * gate.Health, 2L * m.rec.Offense * m.rec.Health)
          << m.rec.Name.view();
      EXPECT_GT(m.rec.Cash, 0) << m.rec.Name.view();
    }
  }
}

// The gamble pays 400 to 6000 on draws 61 to 100 (nothing on 95); a price at or below its
// average payout would let a player print money at the counter.
TEST_F(DefaultContent, TheGambleCostsMoreThanItPaysOnAverage) {
  const int average_prize_x100 =
      20 * 400 + 5 * 600 + 5 * 800 + 4 * 1000 + 2 * 1500 + 2 * 2000 + 1 * 6000;
  int gambles = 0;
  for (const auto* items : {&content_.bargains, &content_.vend}) {
    for (const auto& item : *items) {
      if (item.rec.ItemCode != 'D') continue;
      ++gambles;
      EXPECT_GT(item.rec.ItemPrice * 100, average_prize_x100) << item.where;
    }
  }
  EXPECT_GT(gambles, 0);
}

TEST_F(DefaultContent, EnoughFlavourLinesAndAllTrapEffects) {
  EXPECT_GE(content_.run_lines.size(), 15u);
  EXPECT_GE(content_.tent_lines.size(), 15u);
  std::string effects;
  for (const auto& t : content_.traps) effects += static_cast<char>(t.rec.TrapEffect);
  for (const char e : {'H', 'C', 'M', 'L', 'X'}) {
    EXPECT_NE(effects.find(e), std::string::npos) << e;
  }
}

}  // namespace
}  // namespace morvek::data
