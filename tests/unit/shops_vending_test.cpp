// The vending machines: the kinds kept in vending.db, the stock of each kind, the front menu
// and the machine's own dialogues, and the end on a broken information file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "db/mazes.h"
#include "platform/files.h"
#include "play/exits.h"
#include "shops/vend_record.h"
#include "shops/vending.h"
#include "unit/shops_world_test.h"

namespace morvek::testing {
namespace {

// Covers two sides of the vending machines. MachineKindFor and LoadMachineItems are called
// directly to see how a machine gets its kind, also with a second game on the same vending.db, and
// which stock that kind sells. UseVendingMachine is then run with queued keys from the front menu
// into the machine and back, and the screens at its prompts and pauses are compared. The last test
// lets the dialogue end the program and reads back what was saved.
constexpr int kMachineX = 30;  // the known level's machine, (30, 10)
constexpr int kMachineY = 10;

// Adds a customer standing on a machine, on a level of the test's choice, and a direct look at the
// records of vending.db.
class VendingTest : public ShopWorldTest {
 protected:
  // A customer on the machine of the known level, installed as `level`.
  void EnterAtMachine(int level, const PlayerRecord& base = Walker()) {
    // Level 1 needs no writing here; another level gets the same known maze, so the machine stands
    // at the same place on each of them.
    if (level != 1) WriteLevelMaze(g().db(), KnownLevel(), RecordNo(level));
    PlayerRecord p = base;
    p.MazeLevel = static_cast<std::uint8_t>(level);
    p.MazeX = kMachineX;
    p.MazeY = kMachineY;
    // The level, square and key are set before Enter, which loads the caller from this record.
    p.LastLevelKey = p.MazeLevel;
    Enter(p);
  }
  // Runs the whole dialogue from the front menu on. The key list has to end with Q at that menu,
  // and any key not used fails the test.
  std::string Use(const std::vector<std::string>& keys) {
    Keys(keys);
    UseVendingMachine(g(), true);
    EXPECT_EQ(caller().input().Pending(), 0u);
    return caller().TakeSent();
  }
  // Decodes the file without going through the vending code, in steps of 4 bytes. A missing file
  // gives an empty list, and a remainder shorter than a record is ignored.
  std::vector<VendingMachineRecord> Machines() {
    const std::string file = dir_.ReadFile("db/vending.db").value_or("");
    std::vector<VendingMachineRecord> recs;
    for (std::size_t at = 0; at + 4 <= file.size(); at += 4) {
      std::array<std::uint8_t, 4> bytes{};
      std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), 4, bytes.begin());
      recs.push_back(DecodeVendingMachine(bytes));
    }
    return recs;
  }
};

// A kind is decided at the first use of a machine and kept by level and square. On level 3, (20,
// 6) comes first and gets 1, and (8, 14) gets 2, though the same square on level 4 gets 1.
TEST_F(VendingTest, TheFirstMachineUsedOnALevelIsKindOneTheOtherKindTwoForEveryone) {
  std::filesystem::remove(dir_.path() / "db" / "vending.db");  // created when missing
  EXPECT_EQ(MachineKindFor(g(), 3, 20, 6), 1);
  EXPECT_EQ(MachineKindFor(g(), 3, 8, 14), 2);
  EXPECT_EQ(MachineKindFor(g(), 4, 8, 14), 1) << "each level counts on its own";
  {
    // Another node, another player: the kinds stay.
    FakePlatform other_platform;
    // A second game over the same files: it can know the kinds only by reading them there, and its
    // asking in the other order must not change them.
    auto other = MakeGame(other_platform);
    EXPECT_EQ(MachineKindFor(*other, 3, 8, 14), 2);
    EXPECT_EQ(MachineKindFor(*other, 3, 20, 6), 1);
  }
  EXPECT_EQ(MachineKindFor(g(), 3, 30, 2), 1) << "a third machine follows kind 2 with 1";
  const std::vector<VendingMachineRecord> recs = Machines();
  // Six calls were made but four machines used, so looking up a known machine adds no record.
  ASSERT_EQ(recs.size(), 4u) << "one record per machine, in the order of first use";
  const int expected[4][4] = {{3, 20, 6, 1}, {3, 8, 14, 2}, {4, 8, 14, 1}, {3, 30, 2, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(recs[i].MachineLevel, expected[i][0]);
    EXPECT_EQ(recs[i].MachineX, expected[i][1]);
    EXPECT_EQ(recs[i].MachineY, expected[i][2]);
    EXPECT_EQ(recs[i].MachineKind, expected[i][3]);
  }
}

// The two games run as threads of one process. Open file description locks conflict between
// separate opens of a file, even within a process, whereas classic POSIX record locks belong to
// the process and would not hold the threads apart.
TEST_F(VendingTest, TwoNodesNeverGiveOneLevelTwoKindOneMachines) {
  // Another node is reading vending.db under a shared lock and will append its first
  // machine of level 3. This node's first use must make its decision only once it holds
  // the file alone, and so find that record.
  FakePlatform other_platform;
  auto other = MakeGame(other_platform);
  dir_.WriteFile("db/vending.db", "");
  const int fd = open((dir_.path() / "db" / "vending.db").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // Zeroed as a whole: start 0 and length 0 lock the file from its beginning to any end, and the
  // F_OFD commands require l_pid to be 0.
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLKW, &lock), 0);
  std::atomic<int> kind{0};
  // From here to the join the checks are EXPECT, not ASSERT: a return with the thread still
  // joinable would end the program through std::terminate.
  std::thread second([&] { kind = MachineKindFor(*other, 3, 8, 14); });
  // Time for the thread to reach the lock; a kind of 0 afterwards shows that it has not decided
  // yet.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(kind.load(), 0);
  lock.l_type = F_WRLCK;
  // Raises the shared lock to an exclusive one, which waits for any lock of the thread to go. If
  // the thread had read under a shared lock and kept it while waiting for its own exclusive one,
  // both would wait for ever.
  EXPECT_EQ(fcntl(fd, F_OFD_SETLKW, &lock), 0);
  VendingMachineRecord first;
  first.MachineLevel = 3;
  first.MachineX = 20;
  first.MachineY = 6;
  first.MachineKind = 1;
  const auto bytes = EncodeVendingMachine(first);
  EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), 4);
  // Unlocked only after the record is written, so the thread finds the first machine of level 3
  // when it gets its turn.
  lock.l_type = F_UNLCK;
  fcntl(fd, F_OFD_SETLK, &lock);
  close(fd);
  second.join();
  EXPECT_EQ(kind.load(), 2) << "the second machine of the level";

  // Two nodes taking the two machines of every other level at the same moment.
  std::atomic<int> ready{0};
  // Each thread counts itself in and spins until both are there, so that the two loops start
  // together and have a chance to collide on the same level.
  auto node = [&](Game& game, int x, int y) {
    ++ready;
    while (ready.load() < 2) {
    }
    for (int level = 4; level <= 10; ++level) MachineKindFor(game, level, x, y);
  };
  std::thread a([&] { node(g(), 20, 6); });
  std::thread b([&] { node(*other, 8, 14); });
  a.join();
  b.join();
  for (int level = 4; level <= 10; ++level) {
    // Which thread comes first on a level is open, so the test compares the set of the two kinds
    // and not who got which.
    std::set<int> kinds;
    for (const VendingMachineRecord& rec : Machines()) {
      if (rec.MachineLevel == level) kinds.insert(rec.MachineKind);
    }
    EXPECT_EQ(kinds, (std::set<int>{1, 2})) << "level " << level;
  }
  // Two records from level 3 and two for each of the seven levels 4 to 10 make 16; a machine
  // recorded twice would raise the count.
  EXPECT_EQ(Machines().size(), 2u + 2 * 7);
}

// A level has six records, three for each kind: level 3 starts at 2 * 6 = 12, and its kind 2 at
// 15. The trap of kind 2 in the middle place comes out as twice the level in these rows: 6, 12 and
// 18.
TEST_F(VendingTest, EachKindSellsItsThreeRecordsWithTrapNumbersForTrapLetters) {
  struct Case {
    int level, kind;
    const char* first_name;
    const char* codes[3];
  };
  const Case cases[] = {
      {3, 1, "Vend 3.1.1", {"H", "A", "5"}},   // records 12 to 14
      {3, 2, "Vend 3.2.1", {"T", "6", "D"}},   // records 15 to 17
      {6, 2, "Vend 6.2.1", {"T", "12", "D"}},  // letter '2' on level 6 is trap 12
      {9, 2, "Vend 9.2.1", {"T", "18", "5"}},  // letter '5' is trap 5 on any level
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_name);
    const MachineItems items = LoadMachineItems(g(), c.level, c.kind);
    EXPECT_EQ(items[0].ItemName.text(), Text::Bytes(c.first_name));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(items[i].ItemCodeText.text(), Text::Bytes(c.codes[i]));
  }
  EXPECT_EQ(LoadMachineItems(g(), 3, 1)[1].ItemPrice, 500);
}

TEST_F(VendingTest, FrontMenuPaddingsMachinePanelAndInventory) {
  EnterAtMachine(1);
  const std::string sent = Use({"x", "U", "z", "L", "I", "\r", "Q"});
  const std::size_t menu_bytes =
      Text("\v0\vw<\v1\vwU\v0\vw>se Machine, <\v1\vwI\v0\vw>nventory, <\v1\vwQ\v0\vw>uit").size();
  EXPECT_EQ(PaddingAfter(sent, "uit", 1), 107 - menu_bytes);
  EXPECT_EQ(PaddingAfter(sent, "uit", 2), 103 - menu_bytes) << "after the machine";
  // Cut from the last front menu on, so the count of "uit" does not depend on what the inventory
  // prints before it.
  EXPECT_EQ(PaddingAfter(sent.substr(sent.rfind("nventory, ")), "uit"), 103 - menu_bytes)
      << "after the inventory";

  auto front = ScreenAt(sent, "master : ", 1);
  EXPECT_EQ(front->Row(17), "<U>se Machine, <I>nventory, <Q>uit");
  EXPECT_EQ(front->Row(19), "[VENDER] What is thy wish, master :");
  EXPECT_TRUE(front->Shows("MACHINE"));
  auto machine = ScreenAt(sent, "master : ", 2);
  EXPECT_EQ(machine->Row(3).substr(3), "1. Vend 1.1.1" + std::string(9, ' ') + "15");
  EXPECT_EQ(machine->Row(5).substr(3), "3. Vend 1.1.3" + std::string(9, ' ') + "45");
  EXPECT_EQ(machine->Row(6), "") << "the rest of the panel is blank";
  EXPECT_EQ(machine->Row(17), "<B>uy Item, <I>nformation on Item, <L>eave Vending Machine");
  EXPECT_EQ(PaddingAfter(sent, "eave Vending Machine"),
            95 - Text("\v0\vw<\v1\vwB\v0\vw>uy Item, <\v1\vwI\v0\vw>nformation on Item, "
                      "<\v1\vwL\v0\vw>eave Vending Machine")
                     .size());
  std::size_t prompts = 0;
  for (std::size_t at = sent.find("VENDER"); at != std::string::npos;
       at = sent.find("VENDER", at + 1)) {
    ++prompts;
  }
  EXPECT_EQ(prompts, 4u) << "the front three times and the machine once: unknown keys write none";
  auto inventory = ScreenAt(sent, "ENTER", 1);
  EXPECT_TRUE(inventory->Shows("Currently has No Trap"));
  CallerScreen last;
  last.Feed(sent);
  EXPECT_EQ(last.Row(19), "[LEVEL1] What is thy wish, master :");
  EXPECT_EQ(last.Row(17), "You see a vending machine in the wall, <V>end a little");
}

// The purchases run in one visit, each on the cash left by the one before: 1000 - 500 = 500, then
// 45 for the trap leaves 455, and five potions at 15 leave 380. The second try at letter A is
// refused and costs nothing.
TEST_F(VendingTest, BuyingFollowsTheMachinesRulesAndColours) {
  PlayerRecord buyer = Walker();
  buyer.Cash = 1000;
  EnterAtMachine(6, buyer);
  // Kind 1 on level 6: a potion for 15, letter A for 500, trap 11 for 45.
  const std::string sent = Use({"U",  "b", "2", "y",  "\r", "b",  "2", "\r", "b",  "3", "\r",
                                "\r", "b", "1", "\r", "\r", "\r", "b", "9",  "\r", "L", "Q"});
  EXPECT_EQ(P().BargainsUsed.text(), Text("A"));
  EXPECT_EQ(P().Offense, Walker().Offense * 110 / 100);
  EXPECT_EQ(P().TrapNumber, 11) << "the trap by its number, not recorded as once-only";
  EXPECT_EQ(P().Potions, 5);
  EXPECT_EQ(P().Cash, 1000 - 500 - 45 - 5 * 15);

  auto bought = ScreenAt(sent, "ENTER", 1);
  EXPECT_EQ(bought->Row(19), "[VENDER] What is thy wish, master : Buy!");
  EXPECT_EQ(bought->Row(20), "[CASH=1000] Pick the item # or (Q=Quit) : Vend 6.1.2");
  EXPECT_EQ(bought->Row(21), "The Vend 6.1.2 will cost you 500");
  EXPECT_EQ(bought->Row(22), "You sure? (Y/n) : Give it to me!");
  // The number counts the pauses in the order of the keys, so a purchase added earlier in the list
  // shifts those after it.
  auto again = ScreenAt(sent, "ENTER", 2);
  EXPECT_EQ(again->Row(21), "Sorry you can only purchase this once!");
  EXPECT_EQ(again->Foreground(1, 21), 9) << "refusals in bright red";
  auto potions = ScreenAt(sent, "ENTER", 4);
  EXPECT_EQ(potions->Row(21), "How many potions do you want? (5 Max) : 5");
  auto none = ScreenAt(sent, "ENTER", 5);
  EXPECT_EQ(none->Row(20), "[CASH=380] Pick the item # or (Q=Quit) : Naw forget it ...");
}

TEST_F(VendingTest, InformationShowsTheStoredLines) {
  EnterAtMachine(2);
  // Item 3 exists and item 4 is outside 1-3, so the second question is dropped with its own line
  // and a pause.
  const std::string sent = Use({"U", "i", "3", "\r", "i", "4", "\r", "L", "Q"});
  auto info = ScreenAt(sent, "ENTER", 1);
  EXPECT_EQ(info->Row(19), "[VENDER] What is thy wish, master : Information ...");
  EXPECT_EQ(info->Row(20), "Which item (1-3) : Vend 2.1.3");
  EXPECT_EQ(info->Row(21), "About 3") << "letter '1' on level 2 is trap 3";
  EXPECT_EQ(info->Row(22), "More on 3");
  // Looks at the raw output, because the screen rows are compared without their trailing blanks.
  EXPECT_NE(sent.find("About 3   \r\n"), std::string::npos) << "the lines as stored";
  EXPECT_EQ(ScreenAt(sent, "ENTER", 2)->Row(20), "Which item (1-3) : Naw forget it ...");
}

// The missing entry belongs to the second item of level 10. A potion is bought first, so that the
// saved record has something to show for the visit.
TEST_F(VendingTest, AnItemWithoutInformationEndsTheProgramButSavesTheCaller) {
  PlayerRecord buyer = Walker();
  buyer.Cash = 1000;
  EnterAtMachine(10, buyer);
  // Queued with Keys and not through Use, whose checks after the dialogue would not be reached
  // when the exit is thrown.
  Keys({"U", "b", "1", "1", "\r", "\r", "i", "2"});  // one potion, then the item without an entry
  try {
    UseVendingMachine(g(), true);
    ADD_FAILURE() << "the program goes on";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.code, 0);
  }
  CallerScreen seen;
  seen.Feed(caller().TakeSent());
  EXPECT_EQ(seen.Row(21), "SEVERE ERROR READING BARINFO.DAT, Report to SYSOP!");
  // The caller sees a short message on his own screen, while the key that is missing is named on
  // the console.
  const auto& notices = platform_.fake_console().notices();
  EXPECT_NE(std::find(notices.begin(), notices.end(),
                      "barinfo.dat has no entry with the key \"S\"; the caller's state was saved"),
            notices.end())
      << "the sysop learns what to mend";
  // Read from the file, since after this exit only what was written there remains: one potion at
  // 15, which leaves 985 in cash.
  const PlayerRecord saved = FileRecord(1);
  EXPECT_EQ(saved.Potions, 1) << "the purchase is not lost";
  EXPECT_EQ(saved.Cash, 1000 - 15);
  EXPECT_EQ(saved.MazeLevel, 10);
  // Ending the program is not the same as going to sleep in the maze: the level on file must still
  // have the machine here.
  EXPECT_EQ(ReadLevelMaze(g().db(), 10).At(kMachineX, kMachineY).Content, kVending)
      << "no body on the machine square";
}

}  // namespace
}  // namespace morvek::testing
