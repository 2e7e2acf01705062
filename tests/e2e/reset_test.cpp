// The built `morvek RESET`, run the way a sysop scripts it: the answer piped in, no terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "db/maze_record.h"
#include "db/mazes.h"
#include "play/config_record.h"
#include "support/game_fixture.h"
#include "support/records.h"

namespace morvek {
namespace {

namespace fs = std::filesystem;

struct Result {
  // Stays -1 unless the shell ended normally, so a broken run cannot pass for exit code 0 or 1.
  int exit_code = -1;
  std::string errors;
};

// `printf <answer> | morvek RESET` in `dir`, in a session of its own (no controlling
// terminal), killed after 30 seconds.
Result RunReset(const fs::path& dir, const std::string& answer) {
  const std::string program = std::string(MORVEK_BIN_DIR) + "/morvek";
  // The `cd` comes first so that both output files land in `dir`, where they are read back below.
  // The answer is the format string of `printf` inside single quotes, so it must hold no quote,
  // percent sign or backslash meant literally. A pipeline's status is that of its last command,
  // and `setsid -w` waits for its program and hands on the exit code, so the answer's side never
  // counts.
  const std::string command = "cd '" + dir.string() + "' && printf '" + answer +
                              "' | setsid -w timeout 30 '" + program +
                              "' RESET >reset-out.txt 2>reset-err.txt";
  const int status = std::system(command.c_str());
  Result result;
  // `std::system` returns a wait status, not an exit code: on Linux an exit with 1 comes back as
  // 256, which WEXITSTATUS turns into 1 again.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  std::ifstream err(dir / "reset-err.txt", std::ios::binary);
  result.errors.assign(std::istreambuf_iterator<char>(err), {});
  // Both files go before the return, or AllFiles() would list them and the comparison of before
  // and after would fail on the test's own leavings.
  fs::remove(dir / "reset-out.txt");
  fs::remove(dir / "reset-err.txt");
  return result;
}

class ResetProgramTest : public ::testing::Test {
 protected:
  ResetProgramTest() {
    const auto config = EncodeConfig(testing::TestConfig());
    dir_.WriteFile("MORVEK.CFG", std::string(config.begin(), config.end()));
    dir_.WriteFile("levels/castle.dat", testing::LevelNamesFile());
  }

  // Every regular file of the game directory with its bytes.
  std::map<std::string, std::string> AllFiles() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      // Directories are passed over, so an empty one that a run makes does not count as a
      // difference.
      if (!entry.is_regular_file()) continue;
      const std::string relative = fs::relative(entry.path(), dir_.path()).string();
      files[relative] = *dir_.ReadFile(relative);
    }
    return files;
  }

  testing::TempGameDir dir_;
};

TEST_F(ResetProgramTest, YesInAFreshDirectoryCreatesTheGame) {
  // The four numbers sit on both sides of a limit: 0000 and 0255 must be deleted, 0256 and 1000
  // must survive.
  dir_.WriteFile("db/mail0000.db", "KEEP\r\n");
  dir_.WriteFile("db/mail0255.db", "KEEP\r\n");
  dir_.WriteFile("db/mail0256.db", "KEEP\r\n");
  dir_.WriteFile("db/mail1000.db", "KEEP\r\n");
  const std::string config = *dir_.ReadFile("MORVEK.CFG");

  const Result result = RunReset(dir_.path(), "Y");
  ASSERT_EQ(result.exit_code, 0) << result.errors;

  std::map<std::string, std::string> files = AllFiles();
  EXPECT_EQ(files["db/players.db"], "");
  EXPECT_EQ(files["db/playmaze.db"], "");
  EXPECT_EQ(files["db/vending.db"], "");
  // The size is asserted before the loop, which copies records with no bounds check of its own.
  // Level n starts at (n - 1) * kSize, so level 3 starts two records in.
  ASSERT_EQ(files["db/mazes.db"].size(), 10 * MazeRecord::kSize);
  std::array<std::uint8_t, MazeRecord::kSize> record;
  for (int level = 1; level <= kLevelCount; ++level) {
    std::copy_n(files["db/mazes.db"].begin() + (level - 1) * MazeRecord::kSize, record.size(),
                record.begin());
    const MazeRecord maze = DecodeMaze(record);
    EXPECT_EQ(maze.Name.text().str(), "Level " + std::to_string(level));
    EXPECT_EQ(maze.At(kStoreX, kStoreY).Content, kStore);
  }
  // Today's date on the machine, as the news file's first line.
  const std::string news = files["db/news.db"];
  // Ten bytes are the eight of the date and its line end. The date is taken from the file itself,
  // not from the clock, and must then recur in the reset line and in the old news.
  ASSERT_GE(news.size(), 10u);
  const std::string date = news.substr(0, 8);
  EXPECT_EQ(news, date + "\r\n\v1\vbGame Reset on " + date + "\r\n");
  EXPECT_EQ(files["db/newsold.db"], date + "\r\n");
  EXPECT_EQ(files["ansi/ranking.ans"].substr(0, 9), "\033[2J\033[H\r\n");
  EXPECT_FALSE(files.contains("db/mail0000.db"));
  EXPECT_FALSE(files.contains("db/mail0255.db"));
  EXPECT_TRUE(files.contains("db/mail0256.db"));
  EXPECT_TRUE(files.contains("db/mail1000.db"));
  EXPECT_EQ(files["MORVEK.CFG"], config);
}

TEST_F(ResetProgramTest, NoLeavesEveryFileUntouched) {
  dir_.WriteFile("db/players.db", std::string(172, 'p'));
  dir_.WriteFile("db/news.db", "01/03/96\r\n\r\nSomething happened\r\n");
  dir_.WriteFile("db/mail0003.db", "KEEP\r\n");
  const auto before = AllFiles();
  // The `x` is no answer, so the program has to read past it to the `N`. Refusing is a normal end
  // with code 0.
  const Result result = RunReset(dir_.path(), "xN");
  EXPECT_EQ(result.exit_code, 0) << result.errors;
  EXPECT_EQ(AllFiles(), before);
}

TEST_F(ResetProgramTest, MissingLevelNamesEndWithAFileError) {
  fs::remove(dir_.path() / "levels/castle.dat");
  const Result result = RunReset(dir_.path(), "Y");
  // Exactly 1 is wanted, which tells the program's own error exit from the -1 of an abnormal end.
  EXPECT_EQ(result.exit_code, 1) << result.errors;
  EXPECT_NE(result.errors.find("castle.dat"), std::string::npos) << result.errors;
}

}  // namespace
}  // namespace morvek
