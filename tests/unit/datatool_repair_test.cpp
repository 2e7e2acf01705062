// The data tool on a database with torn files: the check names each file that is not whole
// records (or, for the maze copies, whole blocks), and the repair cuts the torn tail off
// after keeping a copy of the file as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database_check.h"
#include "db/maze_record.h"
#include "db/mazes.h"
#include "db/player_record.h"
#include "play/config_record.h"
#include "support/game_fixture.h"

namespace morvek::data {
namespace {

std::string Joined(const Faults& faults) {
  std::string all;
  for (const auto& f : faults) all += f.where + ": " + f.what + "\n";
  return all;
}

class RepairTest : public ::testing::Test {
 protected:
  RepairTest() {
    const auto config = EncodeConfig(testing::TestConfig());
    dir_.WriteFile("MORVEK.CFG", std::string(config.begin(), config.end()));
    dir_.WriteFile("db/players.db", players_);
    dir_.WriteFile("db/mazes.db", std::string(kLevelCount * MazeRecord::kSize, ' '));
    dir_.WriteFile("db/playmaze.db", block_);
  }

  std::string Game() const { return dir_.path().string(); }
  std::string File(const std::string& name) const { return dir_.ReadFile(name).value_or("?"); }

  testing::TempGameDir dir_;
  const std::string players_ = std::string(2 * PlayerRecord::kSize, 'p');
  const std::string block_ = std::string(kMazeBlockSize * MazeRecord::kSize, 'm');
};

TEST_F(RepairTest, AWholeDatabaseHasNoFaultsAndNothingToRepair) {
  Faults faults;
  CheckDatabase(Game(), faults);
  EXPECT_TRUE(faults.empty()) << Joined(faults);
  std::vector<std::string> done;
  EXPECT_TRUE(RepairDatabase(Game(), done).empty());
  EXPECT_TRUE(done.empty());
  EXPECT_EQ(File("db/players.db"), players_);
  EXPECT_FALSE(dir_.ReadFile("db/players.db.torn").has_value());
}

TEST_F(RepairTest, TornTailsAreReportedThenCutOffWithACopyKept) {
  // A new character's record cut at 140 of its bytes, and a block with 3 of its records.
  const std::string torn_players = players_ + std::string(140, 'n');
  const std::string torn_mazes = block_ + std::string(3 * MazeRecord::kSize, 'n');
  dir_.WriteFile("db/players.db", torn_players);
  dir_.WriteFile("db/playmaze.db", torn_mazes);

  Faults faults;
  CheckDatabase(Game(), faults);
  const std::string said = Joined(faults);
  ASSERT_EQ(faults.size(), 2u) << said;
  EXPECT_NE(said.find("players.db: not whole records: " + std::to_string(torn_players.size()) +
                      " bytes, 140 past the last whole record"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("playmaze.db: not whole blocks"), std::string::npos) << said;

  std::vector<std::string> done;
  EXPECT_TRUE(RepairDatabase(Game(), done).empty());
  ASSERT_EQ(done.size(), 2u);
  EXPECT_NE(done[0].find("players.db: cut 140 bytes of a torn record off the end"),
            std::string::npos)
      << done[0];
  EXPECT_EQ(File("db/players.db"), players_);
  EXPECT_EQ(File("db/playmaze.db"), block_);
  EXPECT_EQ(File("db/players.db.torn"), torn_players);
  EXPECT_EQ(File("db/playmaze.db.torn"), torn_mazes);
  faults.clear();
  CheckDatabase(Game(), faults);
  EXPECT_TRUE(faults.empty()) << Joined(faults);

  // Torn again later: the first copy stays, the second has a name of its own.
  dir_.WriteFile("db/players.db", players_ + "x");
  done.clear();
  EXPECT_TRUE(RepairDatabase(Game(), done).empty());
  EXPECT_EQ(File("db/players.db.torn"), torn_players);
  EXPECT_EQ(File("db/players.db.torn2"), players_ + "x");
  EXPECT_EQ(File("db/players.db"), players_);
}

TEST_F(RepairTest, ADirectoryWithoutAConfigurationHasNoDatabaseToCheck) {
  dir_.WriteFile("db/players.db", "torn");
  std::filesystem::remove(dir_.path() / "MORVEK.CFG");
  Faults faults;
  CheckDatabase(Game(), faults);
  EXPECT_TRUE(faults.empty()) << Joined(faults);
}

}  // namespace
}  // namespace morvek::data
