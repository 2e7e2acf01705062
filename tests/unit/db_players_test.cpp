// players.db: lookups, writes, free slots and deleting characters.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "db/maze_record.h"
#include "db/mazes.h"
#include "db/player_file.h"
#include "db/player_record.h"
#include "db/players.h"
#include "platform/files.h"
#include "support/game_fixture.h"
#include "support/records.h"

namespace morvek {

// Runs the player file calls against real files and checks both the returned record numbers and
// what the file holds afterwards. Record numbers start at 1 and count free slots too, so a deleted
// character leaves a gap that a later one can fill. LookupTest starts from four records with such
// a gap at number 2, while PlayersTest leaves the file to each test. Other nodes are played by a
// second platform object or by forked processes. PrintTo makes a failed comparison of slots
// readable, and it lies in the namespace of NewPlayerSlot so that GoogleTest finds it by
// argument-dependent lookup.
void PrintTo(const NewPlayerSlot& slot, std::ostream* out) {
  *out << "outcome " << static_cast<int>(slot.outcome);
  if (slot.written) *out << ", record " << *slot.written;
}

namespace {

using Outcome = NewPlayerSlot::Outcome;

// A written slot carries its record number and a refused one carries none, so comparing whole
// values checks both at once.
NewPlayerSlot Written(std::uint32_t n) { return {Outcome::kWritten, RecordNo(n)}; }
NewPlayerSlot Refused(Outcome why) { return {why, std::nullopt}; }

using testing::FreeSlot;
using testing::MazeBlock;
using testing::Player;
using testing::PlayerFile;

class PlayersTest : public testing::GameTest {};

// A file with an in-use record, a free slot and two more in-use records.
class LookupTest : public PlayersTest {
 protected:
  LookupTest() {
    SetPlayers({Player("Ann Lee", "ALPHA"), FreeSlot(), Player("Bob Ray", "BETA"),
                Player("Cy Fox", "GAMMA")});
  }
};

TEST_F(LookupTest, ByNameMatchesUserOrCharacterNameAndCountsInUseRecords) {
  struct Case {
    const char* name;
    // Chooses the lookup: true matches user and character names, false matches user names alone.
    bool character_names;
    std::optional<RecordNo> rec_no;
    // In-use records passed up to and including the match. BETA is record 3 but the second in use,
    // so it gives 2; a miss passes all three.
    int active;
    const char* character;
  };
  const Case cases[] = {
      {"Ann Lee", true, RecordNo(1), 1, "ALPHA"},
      {"BETA", true, RecordNo(3), 2, "BETA"},
      {"Cy Fox", true, RecordNo(4), 3, "GAMMA"},
      {"Nobody", true, std::nullopt, 3, "BLANK"},
      {"BLANK", true, std::nullopt, 3, "BLANK"},  // a free slot never matches
      {"beta", true, std::nullopt, 3, "BLANK"},   // exact comparison
      {"Bob Ray", false, RecordNo(3), 2, "BETA"},
      // A caller's name is not matched against characters.
      {"BETA", false, std::nullopt, 3, "BLANK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerRecord rec;
    const NameLookup lookup = c.character_names
                                  ? FindPlayerByName(g().db(), Text::Bytes(c.name), rec)
                                  : FindPlayerByUserName(g().db(), Text::Bytes(c.name), rec);
    EXPECT_EQ(lookup.found, c.rec_no);
    EXPECT_EQ(lookup.active, c.active);
    EXPECT_EQ(rec.CharacterName.view(), c.character);
    if (!c.rec_no) {
      // The blank record of the caller.
      EXPECT_EQ(rec.UserName.view(), "Jo Tester");
      // The record is named BLANK yet is not marked free, so the name alone does not tell a free
      // slot.
      EXPECT_EQ(rec.SlotFree, 0);
      EXPECT_EQ(rec.Cash, 500);
      EXPECT_EQ(rec.MovesLeft, 300);
      EXPECT_EQ(rec.LastDatePlayed.view(), "07/03/96");
      EXPECT_EQ(rec.AttackPhrase2.view(), "smashed");
    }
  }
}

TEST_F(PlayersTest, EmptyFileGivesABlankRecordAndNoPlayers) {
  // A file without records is valid and gives a plain miss, whereas a missing file throws.
  SetPlayers({});
  PlayerRecord rec;
  const NameLookup lookup = FindPlayerByName(g().db(), "Jo Tester", rec);
  EXPECT_EQ(lookup.active, 0);
  EXPECT_EQ(lookup.found, std::nullopt);
  EXPECT_EQ(rec.CharacterName.view(), "BLANK");
}

TEST_F(LookupTest, FindSleeperAtSquareSkipsFreeSlotsAndOtherLevels) {
  std::vector<PlayerRecord> records = {Player("A", "A"), FreeSlot(), Player("B", "B")};
  // All three share one square and level at first. Moving the first to level 3 and having the
  // second free leaves record 3 as the single match.
  for (PlayerRecord& r : records) r.MazeX = 12, r.MazeY = 6, r.MazeLevel = 2;
  records[0].MazeLevel = 3;
  SetPlayers(records);
  PlayerRecord rec;
  EXPECT_EQ(FindSleeperAtSquare(g().db(), 12, 6, 2, std::nullopt, rec), RecordNo(3));
  EXPECT_EQ(rec.CharacterName.view(), "B");
  EXPECT_EQ(FindSleeperAtSquare(g().db(), 12, 8, 2, std::nullopt, rec), std::nullopt);
  // The miss replaced B, left in rec by the call before, with the blank record.
  EXPECT_EQ(rec.CharacterName.view(), "BLANK");
}

TEST_F(LookupTest, WritesAppendOrOverwriteOneRecord) {
  // Appending ignores the free slot 2 and goes to the end, unlike WriteToFreePlayerSlot.
  EXPECT_EQ(AppendPlayerRecord(g().db(), Player("Dee", "DELTA")), RecordNo(5));
  // Held in a named variable so that the lock object outlives the write to record 3 below.
  const auto playing = TryPlayCharacter(g().db(), RecordNo(3));  // BETA is this node's
  PlayerRecord beta = Player("Bob Ray", "BETA");
  beta.Cash = 777;
  WritePlayerRecord(g().db(), beta, RecordNo(3));
  const auto records = FilePlayers();
  ASSERT_EQ(records.size(), 5u);
  // The neighbours on both sides of record 3 are checked too, since a wrong offset would spill
  // into them.
  EXPECT_EQ(records[1].SlotFree, 1);
  EXPECT_EQ(records[2].Cash, 777);
  EXPECT_EQ(records[3].CharacterName.view(), "GAMMA");
  EXPECT_EQ(records[4].CharacterName.view(), "DELTA");
}

TEST_F(LookupTest, NewCharactersTakeTheFirstFreeSlotBeforeTheFileGrows) {
  EXPECT_EQ(FindFreePlayerSlot(*OpenPlayerFile(g().db())), RecordNo(2));
  EXPECT_EQ(WriteToFreePlayerSlot(g().db(), Player("Dee", "DELTA")), Written(2));
  EXPECT_EQ(FindFreePlayerSlot(*OpenPlayerFile(g().db())), std::nullopt);
  // With slot 2 taken there is no gap left, so the file grows from four records to five.
  EXPECT_EQ(WriteToFreePlayerSlot(g().db(), Player("Eve", "EPSILON")), Written(5));
  const auto records = FilePlayers();
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[1].CharacterName.view(), "DELTA");
  EXPECT_EQ(records[4].CharacterName.view(), "EPSILON");

  // Full: every one of the fifty records in use, so nothing is written.
  for (int i = 6; i <= kMaxPlayers; ++i) {
    // A fresh name each time, used for both user and character, because a name already in the file
    // would be refused before the file is full.
    const std::string name = "P" + std::to_string(i);
    ASSERT_EQ(WriteToFreePlayerSlot(g().db(), Player(name.c_str(), name.c_str())), Written(i));
  }
  EXPECT_EQ(WriteToFreePlayerSlot(g().db(), Player("Zed", "ZED")), Refused(Outcome::kGameFull));
  EXPECT_EQ(FilePlayers().size(), static_cast<std::size_t>(kMaxPlayers));
}

// A refused new character carries no record number and leaves the file as it was, the free
// slot included.
TEST_F(LookupTest, ANewCharacterRefusedWritesNothingAndHasNoRecord) {
  struct Case {
    const char* user;
    const char* character;
    Outcome outcome;
  };
  const Case cases[] = {
      {"Ann Lee", "DELTA", Outcome::kHasOne},  // his character made on another node
      {"Dee", "BETA", Outcome::kNameTaken},    // another character's name
      {"Dee", "Cy Fox", Outcome::kNameTaken},  // a caller's name
  };
  // Slot 2 is free in this file, so a refusal below comes from the names and not from lack of
  // room. Comparing the raw bytes also catches a change that decoding would hide.
  const std::string before = *dir_.ReadFile("db/players.db");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.character);
    EXPECT_EQ(WriteToFreePlayerSlot(g().db(), Player(c.user, c.character)), Refused(c.outcome));
    EXPECT_EQ(*dir_.ReadFile("db/players.db"), before);
  }
}

TEST_F(LookupTest, ReadingPastTheEndGivesAnUnnamedBlankRecord) {
  PlayerRecord rec;
  ReadPlayerRecord(g().db(), RecordNo(3), rec);
  EXPECT_EQ(rec.CharacterName.view(), "BETA");
  // The file has four records, so number 5 is one past the end. That is no error, and the name
  // comes back empty, not BLANK as after a failed lookup.
  ReadPlayerRecord(g().db(), RecordNo(5), rec);
  EXPECT_TRUE(rec.CharacterName.empty());
  EXPECT_EQ(rec.UserName.view(), "Jo Tester");
}

TEST_F(PlayersTest, DamagedOrMissingFileIsAFileError) {
  PlayerRecord rec;
  // The one record is whole and would match, but the extra byte makes the size wrong, so both the
  // lookup and the write throw.
  dir_.WriteFile("db/players.db", PlayerFile({Player("A", "A")}) + "x");
  EXPECT_THROW(FindPlayerByName(g().db(), "A", rec), FileError);
  EXPECT_THROW(WriteToFreePlayerSlot(g().db(), rec), FileError);
  std::filesystem::remove(dir_.path() / "db/players.db");
  EXPECT_THROW(FindPlayerByName(g().db(), "A", rec), FileError);
  EXPECT_THROW(AppendPlayerRecord(g().db(), rec), FileError);
  // The failed append must not have created a new file in place of the missing one.
  EXPECT_FALSE(dir_.ReadFile("db/players.db").has_value());
}

TEST_F(PlayersTest, DeletePlayerWithoutABlockFreesTheRecordOnly) {
  SetPlayers({Player("A", "A"), Player("B", "B")});
  dir_.WriteFile("db/playmaze.db", MazeBlock("B"));
  PlayerRecord rec = FilePlayers()[0];
  DeletePlayer(g().db(), rec, RecordNo(1));
  // The caller's copy is marked free along with the record on disk.
  EXPECT_EQ(rec.SlotFree, 1);
  EXPECT_EQ(FilePlayers()[0].SlotFree, 1);
  // A owns no maze block, so the block of B must stay untouched.
  EXPECT_EQ(FileMaze(1).Name.view(), "B");
}

// A character another node plays is awake: nobody finds him asleep, and the purge leaves him.
// One fought asleep on another node still lies there, but is not purged under that fight.
TEST_F(PlayersTest, ACharacterHeldOnAnotherNodeIsNeitherFoundAsleepNorPurged) {
  struct Case {
    const char* what;
    // How the other node takes hold of the character. Both lock functions fit this signature, and
    // null means that no lock is taken.
    std::unique_ptr<ByteLock> (*lock)(const Database&, RecordNo);
    bool asleep, purged;
  };
  const Case cases[] = {
      {"nobody holds him", nullptr, true, true},
      {"another node plays him", TryPlayCharacter, false, false},
      {"another node fights him asleep", TryLockCharacter, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each case, because the first case purges the character and frees his
    // record.
    SetPlayers({Player("Ann Lee", "ALPHA", "01/01/96")});
    dir_.WriteFile("db/playmaze.db", MazeBlock("Ann Lee"));
    testing::FakePlatform other_node;
    // Declared after other_node and so destroyed before it; the lock is gone by the time the next
    // case rewrites the files.
    const std::unique_ptr<ByteLock> held =
        c.lock ? c.lock(Database{other_node.files(), Text("db\\")}, RecordNo(1)) : nullptr;
    EXPECT_EQ(CharacterHeld(g().db(), RecordNo(1)), c.lock != nullptr);

    PlayerRecord found;
    EXPECT_EQ(FindSleeperAtSquare(g().db(), kStoreX, kStoreY, 1, std::nullopt, found).has_value(),
              c.asleep);
    int purged = 0;
    // The predicate accepts every in-use record, so a count of 0 cannot come from it: the lock is
    // what keeps him.
    PurgeOldPlayers(
        g().db(), [](const PlayerRecord& rec) { return rec.SlotFree == 0; },
        [&](const PlayerRecord&) { ++purged; });
    EXPECT_EQ(purged, c.purged ? 1 : 0);
    EXPECT_EQ(FilePlayers()[0].SlotFree, c.purged ? 1 : 0);
  }
}

TEST_F(PlayersTest, NodesCreatingCharactersAtOnceNeverShareASlotOrABlock) {
  // Two characters in use and three free slots, matched by three free blocks below, so the nodes
  // first compete for gaps and then for the end of the file.
  SetPlayers({Player("A", "A"), FreeSlot(), FreeSlot(), Player("B", "B"), FreeSlot()});
  dir_.WriteFile("db/playmaze.db", MazeBlock("A") + MazeBlock("BLANK") + MazeBlock("BLANK") +
                                       MazeBlock("B") + MazeBlock("BLANK"));
  constexpr int kNodes = 4;
  constexpr int kEach = 10;
  int start[2];
  // The pipe is a starting gate and carries no data. It makes the nodes run at the same time
  // instead of one after another as they are forked.
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> nodes;
  for (int node = 0; node < kNodes; ++node) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Every node starts once the parent closes its end of the pipe.
      close(start[1]);
      char c;
      // Blocks while a write end is open anywhere and returns 0 once the last is closed. A child
      // that kept its own write end would wait forever.
      while (read(start[0], &c, 1) > 0) {
      }
      try {
        for (int i = 0; i < kEach; ++i) {
          const std::string name = "N" + std::to_string(node) + "-" + std::to_string(i);
          WriteToFreePlayerSlot(g().db(), Player(name.c_str(), name.c_str()));
          WriteNewMazeBlock(g().db(), Text::Bytes(name));
        }
      } catch (const FileError&) {
        // _exit ends the child without running the test program's exit handlers a second time;
        // status 1 tells the parent of the failure.
        _exit(1);
      }
      _exit(0);
    }
    nodes.push_back(pid);
  }
  close(start[0]);
  // Closing the last write end lets the nodes go, so it has to come after the loop that forks
  // them.
  close(start[1]);
  for (const pid_t pid : nodes) {
    int status = 0;
    // The files are read only after all nodes have ended, so the checks see the finished state.
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // The three free slots and blocks were taken first, and nothing was written twice.
  constexpr std::size_t kCharacters = 2 + kNodes * kEach;
  std::set<std::string> names;
  for (const PlayerRecord& r : FilePlayers()) {
    EXPECT_EQ(r.SlotFree, 0);
    names.insert(std::string(r.CharacterName.view()));
  }
  // Two nodes writing the same slot would lose a name, leaving fewer than 2 + 4 * 10 = 42.
  EXPECT_EQ(names.size(), kCharacters);
  const std::string mazes = *dir_.ReadFile("db/playmaze.db");
  const std::size_t records = mazes.size() / MazeRecord::kSize;
  ASSERT_EQ(records, kCharacters * kMazeBlockSize);
  // The name of record n: its length byte and the characters after it.
  const auto owner_of = [&mazes](std::size_t n) {
    // Records count from 1, so record 11 starts after ten whole records.
    const std::size_t at = (n - 1) * MazeRecord::kSize;
    return mazes.substr(at + 1, static_cast<std::uint8_t>(mazes[at]));
  };
  std::set<std::string> owners;
  for (std::size_t first = 1; first <= records; first += kMazeBlockSize) {
    // Two nodes filling one block at once could leave records of both in it, so each record is
    // compared with the first of its block.
    for (std::size_t n = first + 1; n < first + kMazeBlockSize; ++n) {
      ASSERT_EQ(owner_of(n), owner_of(first)) << "block at " << first << " is mixed";
    }
    owners.insert(owner_of(first));
  }
  // There are 42 blocks and 42 distinct names, so equal sets mean that each character owns exactly
  // one block.
  EXPECT_EQ(owners, names);
}

}  // namespace
}  // namespace morvek
