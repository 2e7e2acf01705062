// The built game on a file system that is really full: a small tmpfs mounted for this test
// alone (in a mount namespace of its own, so it goes with the test process). A new
// character's record does not fit; the caller gets the fatal report, players.db keeps its
// whole records, the data tool finds no fault, and once there is room again old and new
// players play on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/maze_record.h"
#include "db/mazes.h"
#include "db/player_record.h"
#include "e2e/harness.h"
#include "support/caller_screen.h"

namespace morvek::e2e {
namespace {

namespace fs = std::filesystem;

// players.db holds 23 records: 3956 bytes, 140 short of a 4096-byte page, so a 24th record
// finds room on the full disk for 140 of its 172 bytes.
constexpr int kOldPlayers = 23;

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", local.tm_mday, local.tm_mon + 1,
                local.tm_year % 100);
  return text;
}

template <class Array>
std::string Bytes(const Array& a) {
  return std::string(a.begin(), a.end());
}

// A tmpfs of `size` mounted at a fresh directory, seen by this process and its children
// only. `skip` says why there is none.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& size) {
    if (unshare(CLONE_NEWNS) != 0) {
      skip = std::string("no mount namespace of its own (needs root): ") + std::strerror(errno);
      return;
    }
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      skip = std::string("cannot make the mounts private: ") + std::strerror(errno);
      return;
    }
    std::string pattern = (fs::temp_directory_path() / "morvek-full-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      skip = "mkdtemp failed";
      return;
    }
    path = pattern;
    if (mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size + ",mode=0700").c_str()) != 0) {
      skip = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      rmdir(path.c_str());
      path.clear();
      return;
    }
    mounted_ = true;
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(path.c_str(), MNT_DETACH);
    if (!path.empty()) rmdir(path.c_str());
  }

  // Fills what is left with one file; false when the disk never said it was full.
  bool Fill() {
    const int fd = open((path + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, "f", 1) > 0) {
    }
    const bool full = errno == ENOSPC;
    close(fd);
    return full;
  }
  void Free() { unlink((path + "/filler").c_str()); }

  std::string path;
  std::string skip;

 private:
  bool mounted_ = false;
};

// The data tool's check of `dir`, with what it said.
int CheckWithTheDataTool(const std::string& dir, std::string* said) {
  const std::string command =
      std::string(MORVEK_BUILD_DIR) + "/tools/morvek-data/morvek-data check '" + dir + "' 2>&1";
  said->clear();
  std::FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return -1;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) *said += buffer;
  const int status = pclose(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A new magician who hangs up in the castle.
std::vector<Step> NewCharacter(const std::string& name) {
  std::vector<Step> steps = MakeCharacter(name);
  steps.push_back(CloseInput("What is thy wish, master : "));
  return steps;
}

TEST(FullDisk, ANewCharacterOnAFullDiskLeavesTheDatabaseWhole) {
  SmallFileSystem disk("4m");
  if (!disk.skip.empty()) {
    std::printf("skipped: %s\n", disk.skip.c_str());
    GTEST_SKIP() << disk.skip;
  }
  const char* old_tmpdir = std::getenv("TMPDIR");
  const std::string kept_tmpdir = old_tmpdir != nullptr ? old_tmpdir : "";
  setenv("TMPDIR", disk.path.c_str(), 1);
  auto dir = std::make_unique<GameDir>();
  if (old_tmpdir != nullptr) {
    setenv("TMPDIR", kept_tmpdir.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  for (const char* sub : {"ANSI", "LEVELS", "MONSTER"}) {
    for (const auto& file :
         fs::directory_iterator(fs::path(MORVEK_BUILD_DIR) / "content-out" / sub)) {
      fs::copy_file(file.path(), fs::path(dir->path()) / sub / file.path().filename(),
                    fs::copy_options::overwrite_existing);
    }
  }
  const RunResult reset = RunMorvekIn(*dir, {"RESET"}, {Send("", "Y")});
  ASSERT_EQ(reset.exit_code, 0) << reset.errors;

  // The old players, JOHN SMITH's character first with his maze block.
  std::string players;
  for (int n = 1; n <= kOldPlayers; ++n) {
    PlayerRecord p;
    p.UserName =
        Text::Bytes(n == 1 ? std::string("JOHN SMITH") : "OLD PLAYER " + std::to_string(n));
    p.CharacterName = Text::Bytes("OLDTIMER" + std::to_string(n));
    p.LastDatePlayed = Text::Bytes(Today());
    p.LastTimePlayed = Text("10:00");
    p.MazeLevel = 1;
    p.MazeX = kStoreX;
    p.MazeY = kStoreY;
    p.Health = 20;
    p.MaxHealth = 20;
    p.MovesLeft = 300;
    p.Alive = 1;
    players += Bytes(EncodePlayer(p));
  }
  dir->Write("DB/players.db", players);
  MazeRecord copy;
  ClearPlayerMaze(copy);
  copy.Name = Text("JOHN SMITH");
  std::string block;
  for (int n = 1; n <= kMazeBlockSize; ++n) block += Bytes(EncodeMaze(copy));
  dir->Write("DB/playmaze.db", block);
  dir->Write("MORVEK.LOG", "+ Log file reset\r\n");
  const std::string news = *dir->Read("DB/news.db");

  dir->WriteDropFile(CallerDropFile("MARY", "JONES"));
  ASSERT_TRUE(disk.Fill());
  const RunResult full = RunMorvekIn(*dir, {}, NewCharacter("gandalf"));
  EXPECT_FALSE(full.timed_out) << testing::Plain(full.caller);
  EXPECT_EQ(full.signal, 0);
  EXPECT_EQ(full.exit_code, 1) << full.errors;
  EXPECT_NE(full.errors.find("Fatal file error"), std::string::npos) << full.errors;
  EXPECT_NE(full.errors.find("players.db"), std::string::npos) << full.errors;
  EXPECT_EQ(dir->Read("DB/players.db")->size(), players.size()) << "cut back to 23 records";
  EXPECT_EQ(*dir->Read("DB/players.db"), players);
  const std::string news_after = *dir->Read("DB/news.db");
  EXPECT_TRUE(news_after.ends_with("\r\n")) << "no torn news line";
  std::string said;
  EXPECT_EQ(CheckWithTheDataTool(dir->path(), &said), 0) << said;

  // Room again: the old player plays on, and the new one makes her character.
  disk.Free();
  dir->WriteDropFile(CallerDropFile("JOHN", "SMITH"));
  const RunResult old =
      RunMorvekIn(*dir, {},
                  {Send("ENTER", "\r"), Send("Compiled Janurary 29, 1996", "p"),
                   Send("ENTER", "\r"), CloseInput("What is thy wish, master : ")});
  EXPECT_TRUE(old.steps_done) << old.errors << testing::Plain(old.caller);
  EXPECT_EQ(old.exit_code, 0) << old.errors;
  dir->WriteDropFile(CallerDropFile("MARY", "JONES"));
  const RunResult again = RunMorvekIn(*dir, {}, NewCharacter("gandalf"));
  EXPECT_TRUE(again.steps_done) << again.errors;
  EXPECT_EQ(again.exit_code, 0) << again.errors;
  EXPECT_EQ(dir->Read("DB/players.db")->size(), players.size() + PlayerRecord::kSize);
  EXPECT_EQ(CheckWithTheDataTool(dir->path(), &said), 0) << said;
  dir.reset();
}

}  // namespace
}  // namespace morvek::e2e
