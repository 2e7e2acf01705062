// The built `morvek` with a caller who hangs up: run as a BBS runs it, the caller on pipes,
// no terminal, and the carrier gone when the caller's input ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "db/maze_record.h"
#include "db/mazes.h"
#include "db/player_record.h"
#include "play/config_record.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kStepTimeout = std::chrono::seconds(20);

// One exchange with the game: wait until `expect` has been sent after what the earlier
// steps saw, then type `keys`.
struct Step {
  std::string expect;
  std::string keys;
};

struct Session {
  int exit_code = -1;
  std::string output;   // every byte the caller received
  std::string failure;  // a step that never saw its text
};

// Runs `morvek` in `dir` with no argument, plays `steps`, then closes the caller's input
// (the carrier drops) and waits for the program to end.
Session RunCaller(const fs::path& dir, const std::vector<Step>& steps) {
  int to_game[2];
  int from_game[2];
  Session session;
  if (pipe(to_game) != 0 || pipe(from_game) != 0) {
    session.failure = "pipe";
    return session;
  }
  const std::string program = std::string(MORVEK_BIN_DIR) + "/morvek";
  const std::string errors = (dir / "caller-err.txt").string();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(to_game[0], 0);
    dup2(from_game[1], 1);
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    for (int fd : {to_game[0], to_game[1], from_game[0], from_game[1], err}) close(fd);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to_game[0]);
  close(from_game[1]);
  signal(SIGPIPE, SIG_IGN);

  // Reads what the game sends until `done` holds, the game closes its output or the time
  // is up; false on the last two.
  auto read_until = [&](auto done, Clock::time_point deadline) {
    while (!done()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd p{from_game[0], POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(from_game[0], buffer, sizeof buffer);
      if (n <= 0) return false;
      session.output.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  };

  std::size_t seen = 0;
  for (const Step& step : steps) {
    std::size_t at = std::string::npos;
    const bool found = read_until(
        [&] { return (at = session.output.find(step.expect, seen)) != std::string::npos; },
        Clock::now() + kStepTimeout);
    if (!found) {
      session.failure = "never saw \"" + step.expect + "\"";
      break;
    }
    seen = at + step.expect.size();
    if (write(to_game[1], step.keys.data(), step.keys.size()) < 0) break;
  }
  close(to_game[1]);  // the caller hangs up
  read_until([] { return false; }, Clock::now() + kStepTimeout);
  close(from_game[0]);

  int status = 0;
  for (auto end = Clock::now() + kStepTimeout; waitpid(pid, &status, WNOHANG) == 0;) {
    if (Clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      session.failure += " (killed)";
      break;
    }
    usleep(10000);
  }
  if (WIFEXITED(status)) session.exit_code = WEXITSTATUS(status);
  if (!session.failure.empty()) {
    std::ifstream err(errors, std::ios::binary);
    session.failure += "; exit " + std::to_string(session.exit_code) + "; stderr: ";
    session.failure.append(std::istreambuf_iterator<char>(err), {});
  }
  return session;
}

class PenaltyProgramTest : public ::testing::Test {
 protected:
  static constexpr int kLevel = 1;

  PenaltyProgramTest() {
    const auto config = EncodeConfig(testing::TestConfig());
    dir_.WriteFile("MORVEK.CFG", std::string(config.begin(), config.end()));
    std::string castle;
    for (int level = 1; level <= kLevelCount; ++level) {
      const auto b = EncodeLevelName(LevelName(Text::Bytes("Level " + std::to_string(level))));
      castle.append(b.begin(), b.end());
    }
    dir_.WriteFile("levels/castle.dat", castle);
    // A fresh game, then open level mazes with only the store on them.
    const std::string reset = "cd '" + dir_.path().string() + "' && printf Y | setsid -w '" +
                              MORVEK_BIN_DIR + "/morvek' RESET >/dev/null 2>&1";
    EXPECT_EQ(std::system(reset.c_str()), 0);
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

  // The title screen, the main menu's "play", the news, then the level prompt.
  Session PlayToTheLevelPrompt() {
    return RunCaller(dir_.path(), {{"ENTER", "\r"},
                                   {"UIT TO CIVILIZATION", "P"},
                                   {"ENTER", "\r"},
                                   {"What is thy wish, master", ""}});
  }

  testing::TempGameDir dir_;
};

constexpr int kEmptyX = 20;
constexpr int kEmptyY = 6;

TEST_F(PenaltyProgramTest, HangingUpOnAnEmptySquareLeavesTheCharacterAsleep) {
  PutCharacter(kEmptyX, kEmptyY);
  const Session s = PlayToTheLevelPrompt();
  ASSERT_EQ(s.failure, "") << s.output;
  EXPECT_EQ(s.exit_code, 0);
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
  const Session s = PlayToTheLevelPrompt();
  ASSERT_EQ(s.failure, "") << s.output;
  EXPECT_EQ(s.exit_code, 0);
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
  const Session s = RunCaller(dir_.path(), {{"ENTER", "\r"}, {"UIT TO CIVILIZATION", ""}});
  ASSERT_EQ(s.failure, "") << s.output;
  EXPECT_EQ(s.exit_code, 0);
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
}  // namespace morvek
