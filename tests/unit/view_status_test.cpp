// The character status screen as the caller sees it.
#include <gtest/gtest.h>

#include "shops/trap_record.h"
#include "shops/traps.h"
#include "unit/castle_world_test.h"
#include "view/status.h"

namespace morvek::testing {
namespace {

// Run on both kinds of caller terminal: the screen must be the same on each.
class StatusTest : public RemoteGameTest, public ::testing::WithParamInterface<CallerTerminal> {
 protected:
  StatusTest() : seen_(GetParam()) { seen_.ShowBbsScreen(); }
  // The player must be in place before the draw, because both the page and the trap name are
  // worked out from g(). The returned screen is the fixture's own and changes with the next
  // Show().
  CallerScreen& Show(const PlayerRecord& p) {
    g().caller.CurrentPlayer = p;
    ShowCharacterStatus(g(), CarriedTrapName(g()));
    seen_.Feed(caller().TakeSent());
    return seen_;
  }
  CallerScreen seen_;
};

// Walker with the fields filled in that the page prints. TrapNumber and HasTent are left as they
// come, which the page shows as "No Trap" and "No Tent".
PlayerRecord Hero() {
  PlayerRecord p = Walker();
  p.LastDatePlayed = Text("29/01/96");
  p.LastTimePlayed = Text("13:05");
  p.WeaponStrength = 5;
  p.ArmourStrength = 12;
  p.MovesBonus = 4;
  p.MovesLeft = 42;
  p.Potions = 3;
  p.AttackPhrase1 = Text("hit");
  p.AttackPhrase2 = Text("smashed");
  p.AttackPhrase3 = Text("slashed");
  return p;
}

TEST_P(StatusTest, EveryLineOfThePage) {
  const CallerScreen& s = Show(Hero());
  // Numbers are filled with zeros to a fixed width, so 5 prints as 05 and 500 as 000,500. The
  // moves read (042/304): 42 left out of 300 plus the bonus of 4.
  const std::string rows[] = {
      "                                    ARAGORN",
      "",
      Cp("┌─────────────────────────────────────────────────────────────────────────────┐"),
      Cp("│Character's Class  : MAGICIAN Status : ALIVE and Free!                       │"),
      Cp("│Character's Level  :  1       Weapon Strength  : 05  LDate Played : 29/01/96 │"),
      Cp("│Current Maze Level :  1       Armour Strength  : 12  LTime Played : 13:05    │"),
      Cp("│Gatekeepers Killed :  0                                                      │"),
      Cp("└─────────────────────────────────────────────────────────────────────────────┘"),
      Cp("   ┌──────────────────────────────────────────────────────────────────────┐"),
      Cp("   │ Offensive Strength : 010      Cash on Hand    : 000,500   (09% Find) │"),
      Cp("   │ Defensive Strength : 012      Moves Remaining : (042/304) (04 Bonus) │"),
      Cp("   │ Total Wisdom       : 008      Last Level Key  : 0                    │"),
      Cp("   │ Total Experience   : 00,001   Current Health  : (021/021) Hitpoints  │"),
      Cp("   └──────────────────────────────────────────────────────────────────────┘"),
      Cp("      ┌─────────────────────────────────────────────────────────────────┐"),
      Cp("      │ Currently has No Tent         Attack Phrase #1 : hit            │"),
      Cp("      │ Currently has No Trap         Attack Phrase #2 : smashed        │"),
      Cp("      │ Currently has 3 potions       Attack Phrase #3 : slashed        │"),
      Cp("      └─────────────────────────────────────────────────────────────────┘"),
  };
  // The 19 is the length of rows and has to change with it. Screen rows count from 1, the array
  // from 0.
  for (int i = 0; i < 19; ++i) EXPECT_EQ(s.Row(i + 1), rows[i]) << "row " << i + 1;
}

TEST_P(StatusTest, NumberFormatsAndTheChosenTexts) {
  PlayerRecord p = Hero();
  p.Cash = 1234567;
  p.Experience = 54321;
  // A class letter the page does not know prints as INVALID instead of leaving the field empty.
  p.CharacterClass = 'X';
  p.Alive = 0;
  p.HasTent = 1;
  p.LastLevelKey = 10;
  const CallerScreen& s = Show(p);
  EXPECT_NE(s.Row(4).find("INVALID  Status : DEAD DEAD DEAD!"), std::string::npos) << s.Row(4);
  // Cash keeps its last six digits, so 1234567 shows as 234,567. Experience has room for five,
  // which 54321 just fills.
  EXPECT_NE(s.Row(10).find(": 234,567   ("), std::string::npos) << s.Row(10);
  EXPECT_NE(s.Row(13).find(": 54,321   Current"), std::string::npos) << s.Row(13);
  // The row is 75 columns wide with a one-digit key. The key is printed without a fixed width, so
  // 10 makes it 76.
  EXPECT_EQ(s.Row(12).size(), 76u) << "a two-digit key pushes the border out by one";
  // "a Tent" is one letter shorter than "No Tent" and gets one more blank, which keeps the second
  // column in place.
  EXPECT_NE(s.Row(16).find("Currently has a Tent          Attack"), std::string::npos);
}

// Record n of the trap file holds trap n, so carrying trap 3 takes a file of at least three
// records.
TEST_P(StatusTest, TheCarriedTrapByName) {
  std::string traps;
  for (int n = 1; n <= 3; ++n) {
    TrapRecord trap;
    trap.TrapNo = static_cast<std::uint8_t>(n);
    trap.TrapName = Text("Pit of Spikes");
    const auto bytes = EncodeTrap(trap);
    traps.append(bytes.begin(), bytes.end());
  }
  dir_.WriteFile("levels/TRAP.DAT", traps);
  PlayerRecord p = Hero();
  p.TrapNumber = 3;
  const CallerScreen& s = Show(p);
  // Position 8, counted from 0, is where "Currently has" starts on the other lines: with a trap
  // the wording changes as well as the name.
  EXPECT_EQ(s.Row(17).find("Trap - "), 8u) << s.Row(17);
  // 73 is the normal width of this box. "Pit of Spikes" has 13 letters and gets two blanks, so the
  // right border stays in line.
  EXPECT_EQ(s.Row(17).size(), 73u) << "the name is padded to 15";
}

INSTANTIATE_TEST_SUITE_P(Terminals, StatusTest, ::testing::ValuesIn(kCallerTerminals),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace morvek::testing
