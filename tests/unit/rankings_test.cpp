// The player rankings: the sort's order among equals and the lines of ranking.ans.
#include "messages/rankings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/mazes.h"
#include "db/player_record.h"
#include "platform/files.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

// Joins the names without a separator, so the one-letter names used below spell out the ranking,
// as in "BCA".
std::string Names(const std::vector<RankingEntry>& entries) {
  std::string names;
  for (const RankingEntry& e : entries) names += e.name.str();
  return names;
}

// Equal scores do not keep their file order. For A 5, C 5, B 9 the expected result comes from
// swapping the best entry, B, with the first one: A lands last and the order is B, C, A, where a
// stable sort would give B, A, C. Replacing the sort with std::stable_sort would fail the first
// case.
TEST(SortRankings, EqualExperienceKeepsTheSelectionSortsOrder) {
  struct Case {
    std::vector<std::pair<const char*, std::uint16_t>> file_order;
    const char* ranked;
  };
  // The 65000 entries must rank above 1 and 0, which fails if experience is ever compared as a
  // signed 16-bit number, where 65000 turns negative.
  const Case cases[] = {
      {{{"A", 5}, {"C", 5}, {"B", 9}}, "BCA"},
      {{{"A", 5}, {"B", 9}, {"C", 5}}, "BAC"},
      {{{"A", 0}, {"B", 65000}, {"C", 1}, {"D", 65000}}, "BDCA"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    std::vector<RankingEntry> entries;
    for (const auto& [name, xp] : c.file_order) {
      RankingEntry e;
      e.name = Text::Bytes(name);
      e.experience = xp;
      entries.push_back(e);
    }
    SortRankings(entries);
    EXPECT_EQ(Names(entries), c.ranked);
  }
}

// The constructor writes levels/castle.dat as ten encoded names back to back, so a record's
// MazeLevel of 3 should show the third name, "The Vault". No players file is written here; a test
// that wants one calls SetPlayers first.
class RankingsTest : public testing::GameTest {
 protected:
  RankingsTest() {
    std::string castle;
    for (const char* name : {"Entrance Hall", "The Cellars", "The Vault", "Four", "Five", "Six",
                             "Seven", "Eight", "Nine", "The Throne Room"}) {
      const auto b = EncodeLevelName(LevelName(Text::Bytes(name)));
      castle.append(b.begin(), b.end());
    }
    dir_.WriteFile("levels/castle.dat", castle);
  }
  // Call this only once ranking.ans exists, since the result of ReadFile is dereferenced
  // unchecked. The CR LF is cut off each returned line.
  std::vector<std::string> RankingLines() {
    const std::string text = *dir_.ReadFile("ansi/ranking.ans");
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         start = at + 2, at = text.find("\r\n", start)) {
      lines.push_back(text.substr(start, at - start));
    }
    // After the loop start lies just past the last CR LF, so it equals the size only when no
    // unterminated text follows.
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
  }
};

PlayerRecord Ranked(const char* name, char cls, int level, int maze, bool alive, int xp) {
  PlayerRecord r;
  // The user name differs from the character name so that a table printing the wrong one of the
  // two cannot match.
  r.UserName = Text::Bytes(std::string("user of ") + name);
  r.CharacterName = Text::Bytes(name);
  r.CharacterClass = static_cast<std::uint8_t>(cls);
  r.CharacterLevel = static_cast<std::uint8_t>(level);
  r.MazeLevel = static_cast<std::uint8_t>(maze);
  r.Alive = alive ? 1 : 0;
  r.Experience = static_cast<std::uint16_t>(xp);
  return r;
}

const std::vector<std::string> kHeading = {
    Text("\033[2J\033[H").str(),
    Text(
        "\033[1;37m                                Player Rankings                                ")
        .str(),
    "",
    Text("\033[1;34m  C \033[0;34m│\033[1;34m Player Name          \033[0;34m│\033[1;34m Level "
         "\033[0;34m│            \033[1;34mMaze           \033[0;34m│\033[1;34m Status "
         "\033[0;34m│\033[1;34m  XP  ")
        .str(),
    Text(
        "\033[0;34m ───│──────────────────────│───────│───────────────────────────│────────│──────")
        .str(),
};

TEST_F(RankingsTest, TableListsCharactersBestFirstWithoutFreeSlots) {
  // With 60000 points this slot would come second, between ANN and MO, if SlotFree were not
  // honoured.
  PlayerRecord free_slot = Ranked("BLANK", 'W', 1, 1, true, 60000);
  free_slot.SlotFree = 1;
  SetPlayers({Ranked("ZED", 'W', 2, 3, true, 0), free_slot,
              Ranked("ANN", 'T', 10, 10, false, 65000), Ranked("MO", 'M', 1, 1, true, 42)});
  BuildRankings(g());

  std::vector<std::string> expected = kHeading;
  // Being dead does not cost ANN her place; only experience orders the rows. Names are padded to
  // 20 columns, level and maze are right-aligned in 2, and experience in 5.
  expected.push_back(
      Text("  \033[1;37mT \033[0;34m│ \033[1;36mANN                 \033[0;34m │  \033[1;37m10"
           "\033[0;34m   │ \033[1;31m10\033[0;34m - \033[1;31mThe Throne Room     \033[0;34m │ "
           "\033[1;33mDEAD \033[0;34m  │ \033[1;37m65000")
          .str());
  expected.push_back(
      Text("  \033[1;37mM \033[0;34m│ \033[1;36mMO                  \033[0;34m │  \033[1;37m 1"
           "\033[0;34m   │ \033[1;31m 1\033[0;34m - \033[1;31mEntrance Hall       \033[0;34m │ "
           "\033[1;33mALIVE\033[0;34m  │ \033[1;37m   42")
          .str());
  expected.push_back(
      Text("  \033[1;37mW \033[0;34m│ \033[1;36mZED                 \033[0;34m │  \033[1;37m 2"
           "\033[0;34m   │ \033[1;31m 3\033[0;34m - \033[1;31mThe Vault           \033[0;34m │ "
           "\033[1;33mALIVE\033[0;34m  │ \033[1;37m    0")
          .str());
  EXPECT_EQ(RankingLines(), expected);
}

// An empty players file is not an error, and the stale text must be replaced rather than appended
// to.
TEST_F(RankingsTest, NoCharactersGiveTheHeadingOnly) {
  SetPlayers({});
  dir_.WriteFile("ansi/ranking.ans", "stale table from before");
  BuildRankings(g());
  EXPECT_EQ(RankingLines(), kHeading);
}

// Maze 11 is one past the ten names in castle.dat. The row still appears with its number, and 20
// blanks stand in for the name so that the columns stay aligned.
TEST_F(RankingsTest, DamagedLevelNumberShowsNoName) {
  SetPlayers({Ranked("ODD", 'W', 1, 11, true, 5)});
  BuildRankings(g());
  const std::vector<std::string> lines = RankingLines();
  // Five heading lines and one player make six, so the row is lines[5]; the ASSERT stops the test
  // before that index could run past the end.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_NE(lines[5].find("11\033[0;34m - \033[1;31m                    \033[0;34m"),
            std::string::npos);
}

TEST_F(RankingsTest, MissingOrShortFilesAreFileErrorsAndLeaveTheOldTable) {
  dir_.WriteFile("ansi/ranking.ans", "old");
  EXPECT_THROW(BuildRankings(g()), FileError);  // no players.db
  SetPlayers({Ranked("ZED", 'W', 2, 3, true, 0)});
  const std::string castle = *dir_.ReadFile("levels/castle.dat");
  // Nine names out of ten are too few even though ZED is in maze 3: the file has to be complete,
  // not just long enough for the mazes in use.
  dir_.WriteFile("levels/castle.dat", castle.substr(0, 9 * kLevelNameSize));
  EXPECT_THROW(BuildRankings(g()), FileError);
  // Both failures must come before the old table is touched, so the inputs have to be read before
  // ranking.ans is opened for writing.
  EXPECT_EQ(*dir_.ReadFile("ansi/ranking.ans"), "old");
}

}  // namespace
}  // namespace morvek
