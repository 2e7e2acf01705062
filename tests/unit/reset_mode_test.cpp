// Reset mode on the local screen: the confirmation, the announced steps and the files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/maze_record.h"
#include "db/mazes.h"
#include "platform/files.h"
#include "session/reset.h"
#include "support/game_fixture.h"
#include "support/records.h"

namespace morvek {
namespace {

// Every file starts with content a reset would visibly change, or, for the log and mail0256.db,
// content it must leave alone.
class ResetModeTest : public testing::GameTest {
 protected:
  ResetModeTest() {
    dir_.WriteFile("levels/castle.dat", testing::LevelNamesFile());
    // An installation in use.
    dir_.WriteFile("db/players.db", std::string(3 * 172, 'p'));
    dir_.WriteFile("db/playmaze.db", std::string(1820, 'm'));
    dir_.WriteFile("db/vending.db", "some machines");
    // These three sit at the edges of the mail range: 0000 and 0255 are the first and last files a
    // reset deletes, and 0256 lies just outside it.
    dir_.WriteFile("db/mail0000.db", "KEEP\r\n");
    dir_.WriteFile("db/mail0255.db", "KEEP\r\n");
    dir_.WriteFile("db/mail0256.db", "KEEP\r\n");
    dir_.WriteFile("db/news.db", "01/03/96\r\n");
    dir_.WriteFile("morvek.log", "the log\r\n");
  }
  // A missing file counts as size 1, from the "?", so it cannot pass for one that was emptied to 0
  // bytes.
  std::size_t Size(const char* file) { return dir_.ReadFile(file).value_or("?").size(); }
};

TEST_F(ResetModeTest, YesResetsEveryFile) {
  // Neither x nor Enter answers the question: if Enter took the N offered as default, the y behind
  // it would never count.
  keyboard().Type("x\ry");
  RunResetMode(g());

  EXPECT_EQ(testing::LocalRow(screen(), 7), "Are you sure you want to reset the game (y/N) :Yes");
  const char* steps[] = {"Recreating players database ...",
                         "Reconstructing mazes ...",
                         "Recreating players maze databases ...",
                         "Recreating vending machine databases ...",
                         "Deleting all existing mail ...",
                         "Reseting Daily News file ...",
                         "Reseting Old News file ...",
                         "Rewriting highscores files ..."};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(testing::LocalRow(screen(), 9 + i), std::string("\x10") + steps[i]);
  }

  EXPECT_EQ(Size("db/players.db"), 0u);
  EXPECT_EQ(Size("db/playmaze.db"), 0u);
  EXPECT_EQ(Size("db/vending.db"), 0u);
  EXPECT_EQ(Size("db/mazes.db"), 10 * MazeRecord::kSize);
  // Each rebuilt maze takes its name from castle.dat and has its store at the same fixed place.
  for (int level = 1; level <= kLevelCount; ++level) {
    const MazeRecord m = ReadLevelMaze(g().db(), level);
    EXPECT_EQ(m.Name.text().str(), "Level " + std::to_string(level));
    EXPECT_EQ(m.At(kStoreX, kStoreY).Content, kStore);
  }
  EXPECT_FALSE(dir_.ReadFile("db/mail0000.db"));
  EXPECT_FALSE(dir_.ReadFile("db/mail0255.db"));
  EXPECT_TRUE(dir_.ReadFile("db/mail0256.db"));
  // The earlier news line is dropped, not moved: newsold.db gets just a new date line.
  EXPECT_EQ(*dir_.ReadFile("db/news.db"), "07/03/96\r\n\v1\vbGame Reset on 07/03/96\r\n");
  EXPECT_EQ(*dir_.ReadFile("db/newsold.db"), "07/03/96\r\n");
  // Nine bytes cover the clear-screen and home sequences (4 + 3) and the CR LF, enough to show
  // that the table was rewritten.
  EXPECT_EQ(dir_.ReadFile("ansi/ranking.ans")->substr(0, 9), "\033[2J\033[H\r\n");
  EXPECT_EQ(*dir_.ReadFile("morvek.log"), "the log\r\n");
}

// Mazes must differ from one reset to the next within a single run, so the random sequence may not
// restart at each reset. The size stays equal because the records are of fixed size.
TEST_F(ResetModeTest, ASecondResetBuildsFreshMazes) {
  keyboard().Type("Y");
  RunResetMode(g());
  const std::string first = *dir_.ReadFile("db/mazes.db");
  keyboard().Type("Y");
  RunResetMode(g());
  const std::string second = *dir_.ReadFile("db/mazes.db");
  EXPECT_EQ(second.size(), first.size());
  EXPECT_NE(second, first);
}

TEST_F(ResetModeTest, NoLeavesEverythingUntouched) {
  // Paths go into the snapshot along with the contents, so a file created or removed shows up even
  // when it is empty.
  const auto before = [&] {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      if (entry.is_regular_file()) {
        all += entry.path().string() + "=" + *dir_.ReadFile(entry.path().string()) + ";";
      }
    }
    return all;
  };
  const std::string files = before();
  keyboard().Type("\rn");
  RunResetMode(g());
  EXPECT_EQ(testing::LocalRow(screen(), 7),
            "Are you sure you want to reset the game (y/N) :No Thanx");
  EXPECT_EQ(before(), files);
}

// Steps run in the announced order with no rollback: the players file is already empty when the
// maze step fails, while vending.db, a later step, keeps the 13 bytes of "some machines".
TEST_F(ResetModeTest, MissingCastleDatIsAFileError) {
  std::filesystem::remove(dir_.path() / "levels/castle.dat");
  keyboard().Type("Y");
  EXPECT_THROW(RunResetMode(g()), FileError);
  EXPECT_EQ(Size("db/players.db"), 0u);  // reset up to the mazes
  EXPECT_EQ(Size("db/vending.db"), 13u);
}

}  // namespace
}  // namespace morvek
