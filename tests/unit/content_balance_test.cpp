// The default content plays as a balanced game: a few seeded games of each class, played
// through the real game by the simulated player, stay inside the targets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>

#include "balance.h"
#include "commands.h"
#include "support/game_fixture.h"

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
    options.careful = true;
    careful_ = RunBalance(out_.string(), options);
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(out_, ignored);
  }

  // The figures of one level of one player, summed over the classes.
  static LevelFigures Pooled(const BalanceReport& report, int level) {
    LevelFigures sum;
    for (const ClassFigures& c : report.classes) AddFigures(sum, c.levels[level - 1]);
    return sum;
  }

  static fs::path out_;
  static BalanceReport report_;   // the player who knows the monsters' numbers
  static BalanceReport careful_;  // the player who knows what the screen shows
};
fs::path DefaultBalance::out_;
BalanceReport DefaultBalance::report_;
BalanceReport DefaultBalance::careful_;

// The knowing player, who knows every monster's numbers and where each key lies, wins every
// game, sooner than the careful player but not in a walk: in about 20 to 60 days.
TEST_F(DefaultBalance, TheKnowingPlayerWinsEveryGameInTwentyToSixtyDays) {
  ASSERT_EQ(report_.classes.size(), 3u);
  for (const ClassFigures& c : report_.classes) {
    SCOPED_TRACE(c.character_class);
    EXPECT_EQ(c.days_to_win.size(), static_cast<std::size_t>(c.runs));
    EXPECT_GE(MeanDaysToWin(c), 20.0);
    EXPECT_LE(MeanDaysToWin(c), 60.0);
  }
}

// On every level the player wins most of the monster fights, but not all of them, and
// beats the gatekeeper within a few days of arriving: no level is a wall or a walk-over.
// Every class is killed now and then on the way (a death is rare on any one level).
TEST_F(DefaultBalance, NoLevelIsAWallOrAWalkOver) {
  for (int level = 1; level <= kLevels; ++level) {
    SCOPED_TRACE(level);
    const LevelFigures f = Pooled(report_, level);
    EXPECT_GE(WinShare(f), 80.0);
    EXPECT_LE(WinShare(f), 98.5);
    EXPECT_EQ(f.gate_beaten, 3 * report_.options.runs);
    EXPECT_LE(DaysToGatekeeper(f), 12.0);
    EXPECT_GE(DaysToGatekeeper(f), 1.5);
  }
  for (const ClassFigures& c : report_.classes) {
    SCOPED_TRACE(c.character_class);
    EXPECT_GT(AllLevels(c).deaths, 0);
  }
}

// The careful player, who decides from what the screen shows, wins with every class in 30 to
// 60 days, wins 80 to 95 % of the monster fights and beats every gatekeeper in 3 to 7 days
// (a little slack for two runs a class).
TEST_F(DefaultBalance, TheCarefulPlayerMeetsTheTargetsWithEveryClass) {
  ASSERT_EQ(careful_.classes.size(), 3u);
  for (const ClassFigures& c : careful_.classes) {
    SCOPED_TRACE(c.character_class);
    EXPECT_EQ(c.days_to_win.size(), static_cast<std::size_t>(c.runs));
    EXPECT_GE(MeanDaysToWin(c), 27.0);
    EXPECT_LE(MeanDaysToWin(c), 63.0);
    for (int level = 1; level <= kLevels; ++level) {
      SCOPED_TRACE(level);
      const LevelFigures& f = c.levels[level - 1];
      EXPECT_EQ(f.gate_beaten, c.runs);
      EXPECT_LE(DaysToGatekeeper(f), 14.0);
    }
    EXPECT_GE(WinShare(AllLevels(c)), 80.0);
    EXPECT_LE(WinShare(AllLevels(c)), 96.0);
  }
  for (int level = 1; level <= kLevels; ++level) {
    SCOPED_TRACE(level);
    const LevelFigures f = Pooled(careful_, level);
    EXPECT_GE(WinShare(f), 80.0);
    EXPECT_LE(WinShare(f), 98.5);
    EXPECT_LE(DaysToGatekeeper(f), 8.0);
  }
}

// One player's figures over every class and level.
LevelFigures AllGames(const BalanceReport& report) {
  LevelFigures all;
  for (const ClassFigures& c : report.classes) AddFigures(all, AllLevels(c));
  return all;
}

// A blow takes a small part of a hero's hit points, so the careful player sees a fight going
// badly in time to run: he is rarely killed from near-full health within two blows.
TEST_F(DefaultBalance, TheCarefulPlayerIsRarelyKilledFromNearFullHealth) {
  const LevelFigures all = AllGames(careful_);
  EXPECT_GT(all.deaths, 0);
  EXPECT_LE(SuddenShare(all), 10.0);
  EXPECT_GT(all.hits_taken, 0);
  EXPECT_LE(HitShare(all), 25.0);
}

// The measures see a wall, a walk-over and sudden deaths: a level-1 gatekeeper nobody can
// beat stops every game there, harmless level-1 monsters are all killed, and level-1
// monsters that hit as hard as a hero has hit points kill him from full health.
class BrokenBalance : public ::testing::Test {
 protected:
  // The default content with `pattern` replaced by `with` in one source file, compiled, and
  // a few short games of each class played on it.
  BalanceReport PlayWith(const std::string& file, const std::string& pattern,
                         const std::string& with, bool careful = false) {
    const fs::path source = dir_.path() / "content";
    fs::copy(MORVEK_CONTENT_SOURCE_DIR, source, fs::copy_options::recursive);
    std::ifstream in(source / file);
    std::ostringstream text;
    text << in.rdbuf();
    in.close();
    const std::string changed = std::regex_replace(text.str(), std::regex(pattern), with);
    EXPECT_NE(changed, text.str());
    std::ofstream(source / file, std::ios::trunc) << changed;
    const fs::path out = dir_.path() / "out";
    const Faults faults = CompileContent(source.string(), out.string());
    EXPECT_TRUE(faults.empty()) << faults[0].where << ": " << faults[0].what;
    BalanceOptions options;
    options.runs = 1;
    options.max_days = 8;
    options.careful = careful;
    return RunBalance(out.string(), options);
  }
  testing::TempGameDir dir_;
};

TEST_F(BrokenBalance, AnUnbeatableGatekeeperIsAWall) {
  const BalanceReport report = PlayWith("gatekeepers.toml", "health = 100\n", "health = 60000\n");
  for (const ClassFigures& c : report.classes) {
    SCOPED_TRACE(c.character_class);
    EXPECT_EQ(c.levels[0].gate_beaten, 0);
    EXPECT_TRUE(c.days_to_win.empty());
    EXPECT_EQ(c.levels[1].days, 0);
  }
}

TEST_F(BrokenBalance, HarmlessMonstersAreAWalkOver) {
  const BalanceReport report =
      PlayWith("monsters/level1.toml", "offense = \\d+\n", "offense = 0\n");
  for (const ClassFigures& c : report.classes) {
    SCOPED_TRACE(c.character_class);
    EXPECT_GT(c.levels[0].encounters, 0);
    EXPECT_GT(WinShare(c.levels[0]), 98.5);
  }
}

TEST_F(BrokenBalance, MonstersThatHitAsHardAsAHeroCanTakeKillFromFullHealth) {
  const BalanceReport report =
      PlayWith("monsters/level1.toml", "offense = \\d+\n", "offense = 24\n", true);
  const LevelFigures all = AllGames(report);
  EXPECT_GT(all.sudden_deaths, 0);
  EXPECT_GE(SuddenShare(all), 20.0);
  EXPECT_GE(HitShare(all), 50.0);
}

}  // namespace
}  // namespace morvek::data
