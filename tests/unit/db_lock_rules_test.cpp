// The lock-checking files of the fake platform: each rule of the database's locks reported
// when a write breaks it, and nothing when the write holds what it needs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/players.h"
#include "support/lock_checking_files.h"
#include "unit/maze_files_test.h"

namespace morvek::testing {
namespace {

// Two lock-checking layers over the same real files stand for two nodes sharing one game
// directory. Faults seen through checked_ are gathered in faults_ instead of failing at once, so a
// test can run a write and then compare what was reported. Reset puts the files back, so that no
// case depends on what an earlier one wrote.
class LockRulesTest : public MazesTest {
 protected:
  void Reset() {
    // Record 2 is the free slot and record 1 is JO; the cases below address both by number.
    PlayerRecord free_slot = Character("BLANK", "BLANK", 1, kStoreX, kStoreY);
    free_slot.SlotFree = 1;
    SetPlayers({Character("Jo Tester", "JO", 1, 12, 6), free_slot});
    dir_.WriteFile("db/playmaze.db", Block("Jo Tester"));
  }

  // Declared ahead of checked_ and other_, which are built on *real_: members are built in this
  // order and destroyed in reverse.
  std::unique_ptr<Files> real_ = MakePosixFiles();
  std::vector<std::string> faults_;
  LockCheckingFiles checked_{*real_, [this](const std::string& f) { faults_.push_back(f); }};
  // Another node, with locks of its own.
  LockCheckingFiles other_{*real_};
};

std::vector<std::uint8_t> PlayerBytes(const PlayerRecord& rec) {
  const auto b = EncodePlayer(rec);
  return {b.begin(), b.end()};
}

std::vector<std::uint8_t> MazeBytes(const MazeRecord& rec) {
  const auto b = EncodeMaze(rec);
  return {b.begin(), b.end()};
}

TEST_F(LockRulesTest, EachWriteWithoutTheLockItNeedsIsReported) {
  struct Case {
    const char* what;
    std::function<void(Files& files, const Database& db)> write;
    const char* fault;  // a part of the fault reported, or nullptr for none
  };
  // Matches record 1 as Reset stores it except for the cash, so writing it never changes who owns
  // the record.
  const auto jo = [this](std::int32_t cash) {
    PlayerRecord rec = Character("Jo Tester", "JO", 1, 12, 6);
    rec.Cash = cash;
    return rec;
  };
  const auto players = [](Files& files) {
    return files.OpenRecords("db\\players.db", PlayerRecord::kSize, Files::Mode::kExisting);
  };
  // The file is opened for this one write and no whole lock is asked for, so a case that uses this
  // helper breaks that rule if the write needs it.
  const auto write_player = [&](Files& files, std::uint32_t n, const PlayerRecord& rec) {
    players(files)->Write(n, PlayerBytes(rec));
  };
  const Case cases[] = {
      {"read, then written without the whole lock",
       [&](Files& files, const Database& db) {
         // With the character's own lock held, the late whole lock is the only rule left to break,
         // and one fault is expected.
         const auto playing = TryPlayCharacter(db, RecordNo(1));
         auto file = players(files);
         std::vector<std::uint8_t> bytes(PlayerRecord::kSize);
         file->Read(1, bytes);
         // Locking here is too late: another node could have changed the record after the read
         // above, and the write would undo its change.
         file->LockWhole();
         file->Write(1, PlayerBytes(jo(5)));
       },
       "written after record 1 was read without the file's whole lock"},
      {"read and written under the whole lock",
       [&](Files& files, const Database& db) {
         const auto playing = TryPlayCharacter(db, RecordNo(1));
         auto file = players(files);
         // Taken before the read, so that nothing can change between reading the record and
         // writing it.
         file->LockWhole();
         std::vector<std::uint8_t> bytes(PlayerRecord::kSize);
         file->Read(1, bytes);
         file->Write(1, PlayerBytes(jo(5)));
       },
       nullptr},
      {"a free slot taken without the whole lock",
       [&](Files& files, const Database&) {
         write_player(files, 2, Character("Cy New", "CY", 1, kStoreX, kStoreY));
       },
       "record 2 given from BLANK to CY without the file's whole lock"},
      {"a character written without his lock",
       [&](Files& files, const Database&) { write_player(files, 1, jo(5)); },
       "record 1 (JO) written over without his lock on players.lck"},
      {"a character written while this node plays him",
       [&](Files& files, const Database& db) {
         // Kept in a variable so that it lasts until the write below is done.
         const auto playing = TryPlayCharacter(db, RecordNo(1));
         write_player(files, 1, jo(5));
       },
       nullptr},
      {"a character freed while another node plays him",
       [&](Files&, const Database& db) {
         // other_ has its own locks, so JO counts as played elsewhere when DeletePlayer runs
         // through db.
         const auto elsewhere = TryPlayCharacter(Database{other_, db.dir}, RecordNo(1));
         PlayerRecord rec = jo(0);
         DeletePlayer(db, rec, RecordNo(1));
       },
       "record 1 (JO) written over without his lock on players.lck"},
      {"a character freed while nobody holds him",
       [&](Files&, const Database& db) {
         // The case takes no lock itself; DeletePlayer has to get what it needs for the list to
         // stay empty.
         PlayerRecord rec = jo(0);
         DeletePlayer(db, rec, RecordNo(1));
       },
       nullptr},
      {"a maze block given to another owner without the whole lock",
       [&](Files& files, const Database&) {
         files.OpenRecords("db\\playmaze.db", MazeRecord::kSize, Files::Mode::kExisting)
             ->Write(1, MazeBytes(Copy("Cy New", 1)));
       },
       "playmaze.db: record 1 given from Jo Tester to Cy New without the file's whole lock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    // Emptied after Reset, so that only the case's own write is judged.
    faults_.clear();
    c.write(checked_, Database{checked_, Text("db\\")});
    if (c.fault == nullptr) {
      EXPECT_TRUE(faults_.empty()) << faults_.front();
    } else {
      // Stops before faults_[0] is read from an empty list, and also holds each case to breaking a
      // single rule.
      ASSERT_EQ(faults_.size(), 1u);
      EXPECT_NE(faults_[0].find(c.fault), std::string::npos) << faults_[0];
    }
  }
}

}  // namespace
}  // namespace morvek::testing
