// The default content plays as a balanced game: a few seeded games of each class, played
// through the real game by the simulated player, stay inside the targets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "balance.h"
#include "commands.h"

namespace morvek::data {
namespace {

namespace fs = std::filesystem;

class DefaultBalance : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "morvek-balance-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    out_ = pattern;
    const Faults faults = CompileContent(MORVEK_CONTENT_SOURCE_DIR, out_.string());
    ASSERT_TRUE(faults.empty()) << faults[0].where << ": " << faults[0].what;
    BalanceOptions options;
    options.runs = 2;
    report_ = RunBalance(out_.string(), options);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(out_, ignored);
  }

  // The figures of one level, summed over the classes.
  static LevelFigures Pooled(int level) {
    LevelFigures sum;
    for (const ClassFigures& c : report_.classes) {
      const LevelFigures& f = c.levels[level - 1];
      sum.encounters += f.encounters;
      sum.fights_won += f.fights_won;
      sum.deaths += f.deaths;
      sum.days += f.days;
      sum.gate_beaten += f.gate_beaten;
      sum.gate_days += f.gate_days;
    }
    return sum;
  }

  static fs::path out_;
  static BalanceReport report_;
};
fs::path DefaultBalance::out_;
BalanceReport DefaultBalance::report_;

// Every game is won, in roughly 30 to 60 days of play (a little slack for a few runs).
TEST_F(DefaultBalance, EveryClassWinsInAboutThirtyToSixtyDays) {
  ASSERT_EQ(report_.classes.size(), 3u);
  double total = 0;
  for (const ClassFigures& c : report_.classes) {
    SCOPED_TRACE(c.character_class);
    EXPECT_EQ(c.days_to_win.size(), static_cast<std::size_t>(c.runs));
    EXPECT_GE(MeanDaysToWin(c), 25.0);
    EXPECT_LE(MeanDaysToWin(c), 75.0);
    total += MeanDaysToWin(c);
  }
  EXPECT_GE(total / 3, 30.0);
  EXPECT_LE(total / 3, 65.0);
}

// On every level the player wins most of the monster fights, but not all of them, and
// beats the gatekeeper within a few days of arriving: no level is a wall or a walk-over.
TEST_F(DefaultBalance, NoLevelIsAWallOrAWalkOver) {
  for (int level = 1; level <= kLevels; ++level) {
    SCOPED_TRACE(level);
    const LevelFigures f = Pooled(level);
    EXPECT_GE(WinShare(f), 80.0);
    EXPECT_LE(WinShare(f), 98.5);
    EXPECT_GT(f.deaths, 0);
    EXPECT_EQ(f.gate_beaten, 3 * report_.options.runs);
    EXPECT_LE(DaysToGatekeeper(f), 12.0);
    EXPECT_GE(DaysToGatekeeper(f), 1.5);
  }
}

}  // namespace
}  // namespace morvek::data
