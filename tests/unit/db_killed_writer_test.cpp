// A node killed between two writes: every record write that the database code makes may be
// the last one that reaches the disk. Whatever point it stops at, playmaze.db must still be
// made of whole blocks of ten records, each carrying one owner's name, so that the blocks
// written after it stay on their boundaries.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/maze_record.h"
#include "db/mazes.h"
#include "db/player_record.h"
#include "db/players.h"
#include "platform/files.h"
#include "platform/forwarding_files.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

// Thrown in place of the write that the killed node never made.
struct Killed {};

// Record files whose writes stop for good once `writes_left` reaches 0.
class KillingFiles : public ForwardingFiles {
 public:
  using ForwardingFiles::ForwardingFiles;
  int writes_left = -1;  // -1: never killed

  void WriteAll(std::string_view p, std::string_view b) override {
    Spend();
    ForwardingFiles::WriteAll(p, b);
  }
  void Append(std::string_view p, std::string_view b) override {
    Spend();
    ForwardingFiles::Append(p, b);
  }
  std::unique_ptr<RecordFile> OpenRecords(std::string_view p, std::size_t size,
                                          Mode mode) override {
    return std::make_unique<Records>(ForwardingFiles::OpenRecords(p, size, mode), *this);
  }

 private:
  void Spend() {
    // The counter stays at 0 after the throw, so a later write through the same object throws too.
    if (writes_left == 0) throw Killed{};
    if (writes_left > 0) --writes_left;
  }

  class Records : public ForwardingRecordFile {
   public:
    Records(std::unique_ptr<RecordFile> real, KillingFiles& owner)
        : ForwardingRecordFile(std::move(real)), owner_(owner) {}
    std::uint32_t Write(std::uint32_t n, std::span<const std::uint8_t> record) override {
      owner_.Spend();
      return ForwardingRecordFile::Write(n, record);
    }

   private:
    KillingFiles& owner_;
  };
};

class KillingPlatform : public testing::FakePlatform {
 public:
  Files& files() override { return killing; }
  // The qualified call reaches the base class's files. An unqualified files() would pick the
  // override above and hand this member a reference to itself while it is still being built.
  KillingFiles killing{FakePlatform::files()};
};

std::string Repeat(const std::vector<std::uint8_t>& record, int times) {
  std::string bytes;
  for (int i = 0; i < times; ++i) bytes.append(record.begin(), record.end());
  return bytes;
}

std::string BlockOf(const char* owner) {
  MazeRecord m;
  ClearPlayerMaze(m);
  m.Name = Text::Bytes(owner);
  const auto b = EncodeMaze(m);
  return Repeat({b.begin(), b.end()}, kMazeBlockSize);
}

std::string PlayerBytes(const char* user) {
  PlayerRecord r;
  r.UserName = Text::Bytes(user);
  r.CharacterName = Text::Bytes(user);
  const auto b = EncodePlayer(r);
  return std::string(b.begin(), b.end());
}

// Every block of the file: whole, and one name on all ten records.
void ExpectWholeBlocks(const std::string& file, const std::string& when) {
  // A size off the block boundary ends this check here, as the walk below relies on full blocks.
  // An empty file passes, and the loop then has nothing to visit.
  ASSERT_EQ(file.size() % (MazeRecord::kSize * kMazeBlockSize), 0u)
      << when << ": " << file.size() / MazeRecord::kSize << " records";
  for (std::size_t first = 0; first < file.size(); first += MazeRecord::kSize * kMazeBlockSize) {
    // Compares the raw bytes ahead of the cells, so the name's length byte and any padding must
    // agree as well as its letters.
    const std::string name = file.substr(first, MazeRecord::kCellsOffset);
    for (int i = 1; i < kMazeBlockSize; ++i) {
      EXPECT_EQ(file.substr(first + i * MazeRecord::kSize, MazeRecord::kCellsOffset), name)
          << when << ": block at record " << first / MazeRecord::kSize + 1;
    }
  }
}

struct Case {
  const char* what;
  void (*run)(Game& g);
};

const Case kCases[] = {
    {"a new character's block appended",
     [](Game& g) { WriteNewMazeBlock(g.db(), Text("NEW CALLER")); }},
    {"a new character's block over a free one",
     [](Game& g) {
       // The fixture's one free block covers records 11 to 20. The first call takes it, and the
       // second finds none left and appends from record 31, so a kill can land in either kind of
       // write.
       WriteNewMazeBlock(g.db(), Text("FREE TAKER"));
       WriteNewMazeBlock(g.db(), Text("NEXT ONE"));
     }},
    {"a character deleted",
     [](Game& g) {
       PlayerRecord rec;
       // The lookup also fills rec, which DeletePlayer takes. If the name were not found, value()
       // would throw something other than Killed, and the test would fail instead of passing
       // without a deletion.
       const std::optional<RecordNo> n = FindPlayerByName(g.db(), Text("OLD HAND"), rec).found;
       DeletePlayer(g.db(), rec, n.value());
     }},
};

TEST(KilledWriter, PlaymazeKeepsWholeBlocksWhereverTheNodeStops) {
  for (const Case& c : kCases) {
    // 0 stops at the very first write and 12 lets twelve through, which is more than the ten
    // records of one block. Directory, platform and game are made anew each time, so no run sees
    // what an earlier one left.
    for (int kill_at = 0; kill_at <= 12; ++kill_at) {
      testing::TempGameDir dir;
      KillingPlatform platform;
      auto game = testing::MakeGame(platform);
      dir.WriteFile("db/players.db", PlayerBytes("OLD HAND"));
      dir.WriteFile("db/playmaze.db", BlockOf("OLD HAND") + BlockOf("BLANK") + BlockOf("LAST"));
      // Armed only once the game is made and its files are laid down, so that no write of the
      // setup is counted.
      platform.killing.writes_left = kill_at;
      try {
        // An operation with fewer writes than kill_at returns normally, and the check below then
        // covers its finished result.
        c.run(*game);
      } catch (const Killed&) {
      }
      ExpectWholeBlocks(*dir.ReadFile("db/playmaze.db"),
                        std::string(c.what) + ", killed before write " + std::to_string(kill_at));
    }
  }
}

}  // namespace
}  // namespace morvek
