// A disk that fills up at each write of a save, an append and a replace: the operation ends
// in a FileError (ENOSPC) for the fatal report, the write that failed has left its file as it
// was (the files are as the writes before it left them), and every file is whole.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "db/maze_record.h"
#include "db/mazes.h"
#include "db/player_record.h"
#include "db/players.h"
#include "messages/mail.h"
#include "messages/news.h"
#include "platform/files.h"
#include "play/caller_state.h"
#include "session/log.h"
#include "support/filling_disk.h"
#include "unit/castle_world_test.h"

namespace morvek::testing {
namespace {

namespace fs = std::filesystem;

// Every file of the game directory by its relative path.
using Snapshot = std::map<std::string, std::string>;

class FullDiskTest : public WorldTest {
 protected:
  FullDiskTest() {
    // A character already there, so that a new one's records go in beside his.
    PlayerRecord old = Walker();
    old.UserName = Text("Old Timer");
    old.CharacterName = Text("BOROMIR");
    old.LastDatePlayed = DateText(g().term);
    AppendPlayerRecord(g().db(), old);
    WriteNewMazeBlock(g().db(), old.UserName);
    dir_.WriteFile("db/mail0000.db", "READ\r\nBOROMIR\r\nX\r\n");
    platform_.UseDiskWrites(&disk_);
  }

  Snapshot Take() {
    Snapshot files;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      if (!entry.is_regular_file()) continue;
      const std::string name = fs::relative(entry.path(), dir_.path()).string();
      files[name] = dir_.ReadFile(name).value_or("");
    }
    return files;
  }

  void Restore(const Snapshot& files) {
    for (const auto& [name, bytes] : Take()) {
      if (!files.contains(name)) fs::remove(dir_.path() / name);
    }
    for (const auto& [name, bytes] : files) dir_.WriteFile(name, bytes);
  }

  static std::optional<std::string> In(const Snapshot& files, const std::string& name) {
    const auto found = files.find(name);
    if (found == files.end()) return std::nullopt;
    return found->second;
  }

  // Record files hold whole records; text files end with a whole line.
  static void ExpectWhole(const Snapshot& files) {
    const std::map<std::string, std::size_t> record_sizes = {{"db/players.db", PlayerRecord::kSize},
                                                             {"db/mazes.db", MazeRecord::kSize},
                                                             {"db/playmaze.db", MazeRecord::kSize}};
    for (const auto& [name, bytes] : files) {
      const auto size = record_sizes.find(name);
      if (size != record_sizes.end()) {
        EXPECT_EQ(bytes.size() % size->second, 0u) << name << " is not whole records";
      } else if (name.ends_with(".db") && name.find("mail") != std::string::npos) {
        EXPECT_TRUE(bytes.empty() || bytes.ends_with("\r\n")) << name;
      } else if (name == "db/news.db" || name == "morvek.log") {
        EXPECT_TRUE(bytes.empty() || bytes.ends_with("\r\n")) << name << " ends in a torn line";
      }
    }
  }

  // Fills the disk at write `k` of `operation` (half of it written, or none); returns the
  // files afterwards, which are then put back as they were.
  Snapshot FillingAt(const std::function<void()>& operation, const Snapshot& before, int k,
                     bool half) {
    disk_.FillAt(k, half);
    try {
      operation();
      ADD_FAILURE() << "the full disk went unnoticed";
    } catch (const FileError& error) {
      EXPECT_EQ(error.error_number, ENOSPC) << error.Message();
    }
    EXPECT_TRUE(disk_.full());
    const Snapshot now = Take();
    Restore(before);
    return now;
  }

  // Runs `operation` on a disk with room to count its writes, then for each write with the
  // disk filling in the middle of it, from the same files each time. The files must be as
  // the writes before it left them: as when that write had failed before writing a byte.
  void AtEveryWrite(const std::function<void()>& operation) {
    const Snapshot before = Take();
    disk_.FillAt(-1);
    operation();
    const int writes = disk_.writes();
    ASSERT_GT(writes, 0);
    Restore(before);
    for (int k = 0; k < writes; ++k) {
      SCOPED_TRACE("the disk fills at write " + std::to_string(k + 1) + " of " +
                   std::to_string(writes));
      const Snapshot cleanly = FillingAt(operation, before, k, false);
      const Snapshot torn = FillingAt(operation, before, k, true);
      std::set<std::string> names;
      for (const Snapshot* s : {&cleanly, &torn}) {
        for (const auto& [name, bytes] : *s) names.insert(name);
      }
      for (const std::string& name : names) {
        const auto is = In(torn, name);
        EXPECT_TRUE(is == In(cleanly, name))
            << name << " is not as the writes before left it ("
            << (is ? std::to_string(is->size()) + " bytes" : "missing") << ")";
      }
      ExpectWhole(torn);
    }
    disk_.FillAt(-1);
  }

  FillingDisk disk_;
};

TEST_F(FullDiskTest, ANewCharactersSaveLeavesEveryFileWhole) {
  AtEveryWrite([this] {
    AddCaller(Walker());  // his record and his block appended
    g().caller.CurrentPlayer.MazeX = 34;
    g().caller.LevelMaze.At(34, 10).Content = kSleeper;
    g().caller.CommitCallEnd(g().db());  // his record, his copy and the level written over
  });
}

TEST_F(FullDiskTest, ANewsOrLogLineIsWholeOrAbsent) {
  AtEveryWrite([this] {
    AddNews(g(), Text("\v1\vgBOROMIR found a very long way round the castle walls tonight"));
    WriteLog(g(), Text("BOROMIR dropped carrier at 10:00 on 07/03/96, and the log says so"));
  });
}

TEST_F(FullDiskTest, AReplacedFileKeepsItsOldContent) {
  MailBody body;
  body[0] = Text("A message long enough to be cut in two by a disk that fills up");
  AtEveryWrite([&] {
    SendMail(g(), Text("ARAGORN"), Text("BOROMIR"), body);  // over the READ mail0000
    SendMail(g(), Text("ARAGORN"), Text("BOROMIR"), body);  // a new mail0001
  });
}

TEST_F(FullDiskTest, ARecordWrittenOverGetsItsOldBytesBack) {
  // The disk fills in the middle of a write over an existing record (a file system that
  // finds no room for it, as a copy-on-write one may).
  const std::string before = dir_.ReadFile("db/players.db").value();
  PlayerRecord rec = FileRecord(1);
  rec.Cash = 123456;
  const auto playing = TryPlayCharacter(g().db(), RecordNo(1));
  disk_.FillAt(0);
  EXPECT_THROW(WritePlayerRecord(g().db(), rec, RecordNo(1)), FileError);
  EXPECT_EQ(dir_.ReadFile("db/players.db").value(), before);
}

}  // namespace
}  // namespace morvek::testing
