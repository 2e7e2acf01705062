// The database's files as nodes share them: every read of players.db, mazes.db and playmaze.db
// waits for a node writing the records it reads, and every change waits for a node reading
// the records it changes.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db/mazes.h"
#include "db/players.h"
#include "support/lock_waits.h"
#include "unit/maze_files_test.h"

namespace morvek::testing {
namespace {

// Puts known records in all three files, so that a case can name the exact record on which its
// call has to meet another node's lock.
class DatabaseLocksTest : public MazesTest {
 protected:
  // Jo Tester plays JO (record 1), BORIS sleeps (record 2), record 3 is free; their blocks
  // are records 1-10 and 11-20 of playmaze.db.
  void Reset() {
    // Levels are joined in order, which makes level n record n of mazes.db.
    std::string masters;
    for (int level = 1; level <= kLevelCount; ++level) masters += Bytes(Master(level));
    dir_.WriteFile("db/mazes.db", masters);
    PlayerRecord free_slot = Character("BLANK", "BLANK", 1, kStoreX, kStoreY);
    free_slot.SlotFree = 1;
    SetPlayers({Jo(), Boris(), free_slot});
    dir_.WriteFile("db/playmaze.db", Block("Jo Tester") + Block("Bo Sleeper"));
  }
  // Jo and Boris build the same records that Reset stores, so a case can pass them as the state
  // read earlier.
  PlayerRecord Jo() { return Character("Jo Tester", "JO", 3, 12, 6); }
  PlayerRecord Boris() { return Character("Bo Sleeper", "BORIS", 3, 20, 8); }
};

TEST_F(DatabaseLocksTest, EveryReadAndChangeWaitsForTheNodeItMeets) {
  struct Case {
    const char* what;
    const char* file;
    // A read lock stops only writers, so changes are tried against F_RDLCK: against F_WRLCK a
    // change could pass merely because its own read waited. Plain reads need F_WRLCK, since two
    // readers do not block each other.
    short other_type;            // another node reading (F_RDLCK) or writing (F_WRLCK) ...
    std::uint32_t other_record;  // ... this record
    std::function<void(const Database&)> call;
  };
  const Case cases[] = {
      {"a level is read", "mazes.db", F_WRLCK, 3, [](const Database& db) { ReadLevelMaze(db, 3); }},
      {"a level's changes are written", "mazes.db", F_RDLCK, 3,
       [](const Database& db) {
         // One square differs from the base, so that there is a change to write.
         MazeRecord mine = Master(3);
         mine.At(4, 4).Content = 7;
         WriteLevelChanges(db, 3, mine, Master(3));
       }},
      {"a player's copy is looked up", "playmaze.db", F_WRLCK, 11,
       [](const Database& db) {
         // Record 11 is the first of Bo Sleeper's block, while his copy of level 3 is record 13
         // (10 + 3). The lookup is expected to meet the lock at the start of the block.
         MazeRecord copy;
         FindPlayerMaze(db, 3, Text("Bo Sleeper"), copy);
       }},
      {"a player's copy is written", "playmaze.db", F_RDLCK, 3,
       [](const Database& db) {
         // Jo's block comes first, so her level 3 is record 3.
         WritePlayerMaze(db, Copy("Jo Tester", 3), RecordNo(3), Text("Jo Tester"));
       }},
      {"a new character's block is written", "playmaze.db", F_RDLCK, 1,
       [](const Database& db) { WriteNewMazeBlock(db, Text("Cy New")); }},
      {"a character is looked up", "players.db", F_WRLCK, 2,
       [](const Database& db) {
         PlayerRecord rec;
         FindPlayerByName(db, Text("BORIS"), rec);
       }},
      {"the caller's record is written", "players.db", F_RDLCK, 1,
       [this](const Database& db) {
         // The lock on the character is separate from the lock on his record in players.db, which
         // is the one this case waits for.
         const auto playing = TryPlayCharacter(db, RecordNo(1));
         WritePlayerRecord(db, Jo(), RecordNo(1));
       }},
      {"a sleeper's loss is written", "players.db", F_RDLCK, 2,
       [this](const Database& db) {
         const auto fight = TryLockCharacter(db, RecordNo(2));
         PlayerRecord after = Boris();
         // Only the cash differs from the record passed as read, which gives the call a loss to
         // write.
         after.Cash = 5;
         WriteSleeperChanges(db, Boris(), after, RecordNo(2));
       }},
      {"a new character takes a free slot", "players.db", F_RDLCK, 3,
       [this](const Database& db) {
         WriteToFreePlayerSlot(db, Character("Cy New", "CY", 1, kStoreX, kStoreY));
       }},
      {"a deleted character's slot is freed", "players.db", F_RDLCK, 2,
       [this](const Database& db) {
         // DeletePlayer changes both players.db and playmaze.db, so this case and the next each
         // lock one of them.
         PlayerRecord rec = Boris();
         DeletePlayer(db, rec, RecordNo(2));
       }},
      {"a deleted character's block is freed", "playmaze.db", F_RDLCK, 11,
       [this](const Database& db) {
         PlayerRecord rec = Boris();
         DeletePlayer(db, rec, RecordNo(2));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    const std::string path = (dir_.path() / "db" / c.file).string();
    // mazes.db and playmaze.db hold records of the same size; only players.db differs.
    const std::size_t size =
        std::string(c.file) == "players.db" ? PlayerRecord::kSize : MazeRecord::kSize;
    // Records count from 1 and bytes from 0: record 11 starts at 10 * size. Just that record is
    // locked, so a call that touches only other records would not wait and the case would fail.
    OtherNodesLock other(path, c.other_type, (c.other_record - 1) * size, size);
    const Database db = g().db();
    EXPECT_TRUE(WaitsForLock(path, other, [&] { c.call(db); }));
  }
}

}  // namespace
}  // namespace morvek::testing
