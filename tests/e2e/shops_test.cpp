// The shops and a trap with the built program: a new caller buys a weapon, potions and a
// trap, sets the trap beside the store and quits; a second caller walks onto it and the news
// tells of it.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "combat/monster_record.h"
#include "db/maze_record.h"
#include "db/mazes.h"
#include "db/player_record.h"
#include "e2e/harness.h"
#include "unit/shops_world_test.h"

namespace morvek::e2e {
namespace {

constexpr int kTrapX = 36;  // the room west of the store
constexpr int kTrapY = 10;
constexpr int kBedX = 38;  // the dead-end room south of the store
constexpr int kBedY = 12;

std::string Bytes(const auto& array) { return std::string(array.begin(), array.end()); }

// Level 1 is the known level of the castle tests (a corridor west from the store, a room
// below it); its monsters have no hit points, so an encounter takes one Enter to attack and
// one to leave, and without an encounter those two Enters are keys the level ignores.
void Install(const GameDir& dir) {
  WriteHarmlessCastle(dir);

  using testing::Records;
  dir.Write("LEVELS/weapon.dat", Records(testing::CounterStock("Blade"), EncodeStoreItem));
  dir.Write("LEVELS/armour.dat", Records(testing::CounterStock("Mail"), EncodeStoreItem));
  dir.Write("LEVELS/bargin.dat", Records(testing::BargainStock(), EncodeStoreItem));
  dir.Write("LEVELS/barinfo.dat", Records(testing::InfoRecords(), EncodeItemInfo));
  std::vector<KeeperLine> keepers(kLevelCount);
  for (KeeperLine& k : keepers) k.Line = Text("Welcome, stranger");
  dir.Write("LEVELS/store-k.dat", Records(keepers, EncodeKeeperLine));
  std::vector<TrapRecord> traps;
  for (int n = 1; n <= kTrapCount; ++n) traps.push_back(testing::TrapOf(n));
  traps[0].TrapName = Text("Tripwire");  // the '1' trap of level 1: one hit point
  dir.Write("LEVELS/TRAP.DAT", Records(traps, EncodeTrap));
  dir.Write("ANSI/genstore.ans", "THE STORE\r\n");
}

// A new magician who does `in_the_castle` and leaves through the main menu.
std::vector<Step> NewCharacter(const std::string& name, const std::string& in_the_castle) {
  std::vector<Step> steps = MakeCharacter(name);
  steps.insert(steps.end(), {Send("What is thy wish, master : ", in_the_castle),
                             Send("Player Rankings (Y/n) :", "n"), Send("Now returning to", "\r")});
  return steps;
}

// One game from its reset: the setter's call and the victim's. True when the victim sprang
// the trap on his step (a walker may also pass it, or spot it, on the step).
bool SetAndWalkOntoATrap(GameDir& dir, bool check_setter) {
  Install(dir);
  const RunResult reset = RunMorvekIn(dir, {"RESET"}, {Send("", "Y")});
  EXPECT_EQ(reset.exit_code, 0) << reset.errors;
  std::string mazes = *dir.Read("DB/mazes.db");
  mazes.replace(0, MazeRecord::kSize, Bytes(EncodeMaze(testing::KnownLevel())));
  dir.Write("DB/mazes.db", mazes);

  // The setter: the store (a weapon, five potions, the level's first trap), one step west,
  // the trap set, back over it to the store and down to the room below, and quit.
  dir.WriteDropFile(CallerDropFile("JOHN", "SMITH"));
  std::vector<Step> setter = NewCharacter("merlin", "e");
  setter.insert(setter.begin() + 7,
                {Send("GSTORE", "w"), Send("WEAPON", "b2y\rl"), Send("GSTORE", "b"),
                 Send("BARGIN", "b1\ry\rb3y\rl"), Send("GSTORE", "l"),
                 Send("LEVEL1", "4\r\rut\rq6\r\r2\r\rqy")});
  const RunResult first = RunMorvekIn(dir, {}, setter);
  EXPECT_TRUE(first.steps_done) << first.errors;
  EXPECT_EQ(first.exit_code, 0) << first.errors;
  if (check_setter) {
    const PlayerRecord merlin = PlayerAt(*dir.Read("DB/players.db"), 1);
    EXPECT_EQ(merlin.WeaponStrength, 2);
    EXPECT_EQ(merlin.Offense, 10 + 2);
    EXPECT_EQ(merlin.Potions, 5);
    EXPECT_EQ(merlin.TrapNumber, 0) << "set";
    EXPECT_EQ(merlin.Cash, 500 - 150 - 5 * 10 - 40);
    EXPECT_EQ(merlin.MazeX, kBedX);
    EXPECT_EQ(merlin.MazeY, kBedY);
    const MazeRecord level = MazeAt(*dir.Read("DB/mazes.db"), 1);
    EXPECT_EQ(level.At(kTrapX, kTrapY).Content, 1);
    EXPECT_EQ(level.At(kBedX, kBedY).Content, kSleeper);
    EXPECT_EQ(MazeAt(*dir.Read("DB/playmaze.db"), 1).At(kTrapX, kTrapY).Content, 1)
        << "his copy knows his trap";
  }

  // The victim: onto the trap, on west, and quit there.
  dir.WriteDropFile(CallerDropFile("MARY", "JONES"));
  const RunResult second = RunMorvekIn(dir, {}, NewCharacter("gandalf", "4\r\r4\r\rqy"));
  EXPECT_TRUE(second.steps_done) << second.errors;
  EXPECT_EQ(second.exit_code, 0) << second.errors;
  const std::string news = *dir.Read("DB/news.db");
  if (news.find("GANDALF was humilated by some pranksters trap!") == std::string::npos) {
    return false;
  }
  EXPECT_EQ(MazeAt(*dir.Read("DB/mazes.db"), 1).At(kTrapX, kTrapY).Content, kEmpty);
  EXPECT_NE(testing::Plain(second.caller).find("[Tripwire]"), std::string::npos);
  EXPECT_NE(second.caller.find("You loose 1 hitpoints!"), std::string::npos);
  EXPECT_EQ(PlayerAt(*dir.Read("DB/players.db"), 2).Health, 21 - 1);
  return true;
}

TEST(Shops, ACallerBuysAndSetsATrapAndTheNextOneSpringsIt) {
  // A new magician springs a trap he does not know of on about nine steps in ten; a game
  // where he passed it is played again from the reset.
  bool sprung = false;
  for (int attempt = 0; attempt < 5 && !sprung; ++attempt) {
    GameDir dir;
    sprung = SetAndWalkOntoATrap(dir, attempt == 0);
  }
  EXPECT_TRUE(sprung) << "five victims in a row passed the trap";
}

}  // namespace
}  // namespace morvek::e2e
