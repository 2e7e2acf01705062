// Shop files that are short or damaged: every read past what the file holds is a file error,
// never a record made up from nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/files.h"
#include "shops/store.h"
#include "shops/traps.h"
#include "shops/vend_record.h"
#include "shops/vending.h"
#include "unit/shops_world_test.h"

namespace morvek::testing {
namespace {

class ShopFilesTest : public ShopWorldTest {
 protected:
  ShopFilesTest() { Enter(Walker()); }
  // The first `records` records of a game file.
  void Cut(const std::string& file, std::size_t records, std::size_t size) {
    // substr takes less if the file is shorter; the file must exist, since the result of ReadFile
    // is used unchecked.
    dir_.WriteFile(file, dir_.ReadFile(file)->substr(0, records * size));
  }
};

TEST_F(ShopFilesTest, ShortOrDamagedFilesAreFileErrors) {
  struct Case {
    const char* what;
    std::function<void()> damage;
    std::function<void()> use;
  };
  // The files stop just before what is asked for: 8 trap records leave trap 9 out, and the three
  // bytes of vending.db match the 3, 20 and 6 of the lookup but make no whole record.
  const Case cases[] = {
      {"TRAP.DAT without the trap", [&] { Cut("levels/TRAP.DAT", 8, TrapRecord::kSize); },
       [&] { LoadTrapRecord(g(), 9); }},
      {"TRAP.DAT cut inside a record",
       [&] { dir_.WriteFile("levels/TRAP.DAT", std::string(TrapRecord::kSize - 1, 'x')); },
       [&] { LoadTrapRecord(g(), 1); }},
      {"vend.dat too short for level 10", [&] { Cut("levels/vend.dat", 58, 80); },
       [&] { LoadMachineItems(g(), 10, 2); }},
      {"vending.db not whole records", [&] { dir_.WriteFile("db/vending.db", "\x03\x14\x06"); },
       [&] { MachineKindFor(g(), 3, 20, 6); }},
      {"weapon.dat without level 5",
       [&] {
         // Each level has five items, so 20 records end with level 4.
         Cut("levels/weapon.dat", 20, StoreItemRecord::kSize);
         P().MazeLevel = 5;
       },
       [&] { LoadCounterList(g(), Counter::kWeapons); }},
      {"bargin.dat with fewer traps than the one carried",
       [&] {
         Cut("levels/bargin.dat", 25, StoreItemRecord::kSize);  // traps 1 to 10
         P().TrapNumber = 11;
       },
       [&] { LoadBargainList(g()); }},
      {"store-k.dat without the level's line",
       [&] {
         // There is one line per level, so two lines leave level 3 without a keeper.
         Cut("levels/store-k.dat", 2, KeeperLine::kSize);
         P().MazeLevel = 3;
         P().MazeX = kStoreX;
       },
       [&] { EnterGeneralStore(g()); }},
      {"an empty barinfo.dat at a machine",
       [&] {
         dir_.WriteFile("levels/barinfo.dat", "");
         Keys({"1"});
       },
       [&] { MachineInformation(g(), LoadMachineItems(g(), 1, 1)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Some cases change level, position or trap, so the player is restored afterwards. Damaged
    // files are not: a new case must not depend on one that an earlier case cut.
    PlayerRecord before = P();
    c.damage();
    EXPECT_THROW(c.use(), FileError);
    P() = before;
    // Drops what was sent before the error so that it does not pile up.
    caller().TakeSent();
  }
}

}  // namespace
}  // namespace morvek::testing
