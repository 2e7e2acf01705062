// The built `morvek` with a caller who hangs up: run as a BBS runs it, the caller on pipes,
// no terminal, and the carrier gone when the caller's input ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/maze_record.h"
#include "db/mazes.h"
#include "db/player_record.h"
#include "e2e/harness.h"
#include "play/config_record.h"
#include "support/game_fixture.h"
#include "support/records.h"

namespace morvek::e2e {
namespace {

namespace fs = std::filesystem;

class PenaltyProgramTest : public ::testing::Test {
 protected:
  static constexpr int kLevel = 1;

  PenaltyProgramTest() {
    const auto config = EncodeConfig(testing::TestConfig());
    dir_.WriteFile("MORVEK.CFG", std::string(config.begin(), config.end()));
    dir_.WriteFile("levels/castle.dat", testing::LevelNamesFile());
    // A fresh game, then open level mazes with only the store on them.
    const RunResult reset = RunMorvekIn(dir_.path(), {"RESET"}, {Send("", "Y")});
    EXPECT_EQ(reset.exit_code, 0) << reset.errors;
    MazeRecord blank;
    ClearPlayerMaze(blank);
    std::string mazes;
    for (int level = 1; level <= kLevelCount; ++level) {
      MazeRecord m = blank;
      m.At(kStoreX, kStoreY).Content = kStore;
      const auto b = EncodeMaze(m);
      mazes.append(b.begin(), b.end());
    }
    dir_.WriteFile("db/mazes.db", mazes);
    dir_.WriteFile("db/playmaze.db", "");
    dir_.WriteFile("db/players.db", "");
    dir_.WriteFile("node/DORINFO1.DEF",
                   "Test BBS\r\nSam\r\nSysop\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nJo\r\n"
                   "Tester\r\nTown\r\n1\r\n100\r\n60\r\n");
  }

  // Jo Tester's character JOJO on level 1 at (x, y) with 10 in cash. The level maze shows
  // no body there (another node's save of the level came last), and he has no maze copy
  // yet: the game makes one when he comes in.
  void PutCharacter(int x, int y) {
    PlayerRecord me;
    me.UserName = "Jo Tester";
    me.CharacterName = "JOJO";
    me.LastDatePlayed = "01/01/96";
    me.LastTimePlayed = "10:00";
    me.MazeLevel = kLevel;
    me.MazeX = static_cast<std::uint8_t>(x);
    me.MazeY = static_cast<std::uint8_t>(y);
    me.Cash = 10;
    const auto b = EncodePlayer(me);
    dir_.WriteFile("db/players.db", std::string(b.begin(), b.end()));
  }

  MazeRecord Level() { return MazeAt("db/mazes.db", kLevel); }
  MazeRecord MazeAt(const char* file, int n) {
    const std::string bytes = *dir_.ReadFile(file);
    std::array<std::uint8_t, MazeRecord::kSize> b{};
    if (bytes.size() < n * MazeRecord::kSize) return DecodeMaze(b);
    std::copy_n(bytes.begin() + (n - 1) * MazeRecord::kSize, b.size(), b.begin());
    return DecodeMaze(b);
  }
  std::optional<PlayerRecord> SavedPlayer() {
    const std::string bytes = *dir_.ReadFile("db/players.db");
    if (bytes.size() < PlayerRecord::kSize) return std::nullopt;
    std::array<std::uint8_t, PlayerRecord::kSize> b;
    std::copy_n(bytes.begin(), b.size(), b.begin());
    return DecodePlayer(b);
  }
  std::vector<std::string> MailFiles() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path() / "db")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("mail", 0) == 0 && name.size() == 11) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The title screen, the main menu's "play", the news, then the level prompt, where the
  // caller hangs up.
  RunResult PlayToTheLevelPrompt() {
    return RunMorvekIn(dir_.path(), {},
                       {Send("ENTER", "\r"), Send("UIT TO CIVILIZATION", "P"), Send("ENTER", "\r"),
                        CloseInput("What is thy wish, master")});
  }

  testing::TempGameDir dir_;
};

constexpr int kEmptyX = 20;
constexpr int kEmptyY = 6;

TEST_F(PenaltyProgramTest, HangingUpOnAnEmptySquareLeavesTheCharacterAsleep) {
  PutCharacter(kEmptyX, kEmptyY);
  const RunResult r = PlayToTheLevelPrompt();
  ASSERT_TRUE(r.steps_done) << r.caller << r.errors;
  EXPECT_EQ(r.exit_code, 0);
  const auto me = SavedPlayer();
  ASSERT_TRUE(me.has_value());
  EXPECT_EQ(me->Cash, 10);
  EXPECT_EQ(Level().At(kEmptyX, kEmptyY).Content, kSleeper);
  // His copy of the level was saved too: it knows the square he stood on.
  const MazeRecord mine = MazeAt("db/playmaze.db", kLevel);
  EXPECT_EQ(mine.Name.view(), "Jo Tester");
  EXPECT_EQ(mine.At(kEmptyX, kEmptyY).Wall, 1);
  EXPECT_TRUE(MailFiles().empty());
}

TEST_F(PenaltyProgramTest, HangingUpOnTheStoreSquareCostsAQuarterAndSendsAMail) {
  PutCharacter(kStoreX, kStoreY);
  const std::string other = "KEEP\r\nSOMEONE\r\nELSE\r\n";
  dir_.WriteFile("db/mail0000.db", other);
  dir_.WriteFile("db/mail0001.db", other);
  const RunResult r = PlayToTheLevelPrompt();
  ASSERT_TRUE(r.steps_done) << r.caller << r.errors;
  EXPECT_EQ(r.exit_code, 0);
  const auto me = SavedPlayer();
  ASSERT_TRUE(me.has_value());
  EXPECT_EQ(me->Cash, 7);
  EXPECT_EQ(Level().At(kStoreX, kStoreY).Content, kStore);
  EXPECT_EQ(MailFiles(), (std::vector<std::string>{"mail0000.db", "mail0001.db", "mail0002.db"}));
  EXPECT_EQ(dir_.ReadFile("db/mail0000.db"), other);
  const std::string mail = *dir_.ReadFile("db/mail0002.db");
  EXPECT_EQ(mail.rfind("KEEP\r\nJOJO\r\nThe Castle\r\n", 0), 0u) << mail;
  EXPECT_NE(mail.find("\r\npunishment - young one.  As a result, you loose 2 of your cash.\r\n"),
            std::string::npos);
}

TEST_F(PenaltyProgramTest, HangingUpWithoutACharacterSavesNothing) {
  const RunResult r =
      RunMorvekIn(dir_.path(), {}, {Send("ENTER", "\r"), CloseInput("UIT TO CIVILIZATION")});
  ASSERT_TRUE(r.steps_done) << r.caller << r.errors;
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir_.ReadFile("db/players.db"), "");
  EXPECT_EQ(dir_.ReadFile("db/playmaze.db"), "");
  EXPECT_EQ(Level().At(kStoreX, kStoreY).Content, kStore);
  EXPECT_TRUE(MailFiles().empty());
  // The hang-up itself is logged.
  const auto log = dir_.ReadFile("morvek.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_NE(log->find("Jo Tester"), std::string::npos);
}

}  // namespace
}  // namespace morvek::e2e
