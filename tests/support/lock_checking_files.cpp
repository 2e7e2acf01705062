/*
 * Checks that this node holds the locks its record writes need, while passing the calls on to the
 * inner files. TryLockBytes notes each lock it gets in the shared HeldLocks, and HeldLock strikes
 * it out on release. CheckedRecords remembers a read made before the whole-file lock, and on a
 * write to players.db or playmaze.db compares the new records with the stored ones. A fault is
 * reported before the write is forwarded, and the write still goes ahead if the report returns.
 */
#include "support/lock_checking_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "db/maze_record.h"
#include "db/player_record.h"
#include "db/players.h"
#include "db/record_no.h"

namespace morvek::testing {

struct HeldLocks {
  struct Range {
    int id;
    std::string host_path;
    std::uint64_t key;
    std::uint64_t length;
  };
  std::function<void(const std::string&)> report;
  std::vector<Range> ranges;
  int next_id = 0;

  bool Holds(const std::string& host_path, std::uint64_t key) const {
    return std::any_of(ranges.begin(), ranges.end(), [&](const Range& r) {
      // The range runs from r.key up to but not including r.key + r.length: key 10 and length 3
      // hold 10 to 12. Subtracting, once key is known not to be lower, avoids a sum that could
      // overflow.
      return r.host_path == host_path && key >= r.key && key - r.key < r.length;
    });
  }
};

namespace {

void FailTheTest(const std::string& fault) {
  // Outside a running test there is nothing to mark as failed, so the process aborts instead.
  if (::testing::UnitTest::GetInstance()->current_test_info() != nullptr) {
    ADD_FAILURE() << fault;
    return;
  }
  std::fprintf(stderr, "lock fault: %s\n", fault.c_str());
  std::abort();
}

enum class Kind { kOther, kPlayers, kPlayerMazes };

std::size_t NameStart(std::string_view dos_path) {
  const std::size_t slash = dos_path.find_last_of("/\\");
  return slash == std::string_view::npos ? 0 : slash + 1;
}

std::string LowerName(std::string_view dos_path) {
  std::string name(dos_path.substr(NameStart(dos_path)));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

Kind KindOf(const std::string& name) {
  if (name == "players.db") return Kind::kPlayers;
  if (name == "playmaze.db") return Kind::kPlayerMazes;
  return Kind::kOther;
}

// A lock of this node: forgotten when it is released.
class HeldLock : public ByteLock {
 public:
  HeldLock(std::unique_ptr<ByteLock> inner, std::shared_ptr<HeldLocks> held, int id)
      : inner_(std::move(inner)), held_(std::move(held)), id_(id) {}
  ~HeldLock() override {
    // This runs before inner_ is destroyed, so the range is forgotten just before the lock itself
    // is given up.
    std::erase_if(held_->ranges, [&](const HeldLocks::Range& r) { return r.id == id_; });
  }

 private:
  std::unique_ptr<ByteLock> inner_;
  std::shared_ptr<HeldLocks> held_;
  int id_;
};

class CheckedRecords : public ForwardingRecordFile {
 public:
  CheckedRecords(std::unique_ptr<RecordFile> inner, Files& files, std::shared_ptr<HeldLocks> held,
                 std::string name, std::string lock_path)
      : ForwardingRecordFile(std::move(inner)),
        files_(files),
        held_(std::move(held)),
        name_(std::move(name)),
        kind_(KindOf(name_)),
        lock_path_(std::move(lock_path)) {}

  void Read(std::uint32_t n, std::span<std::uint8_t> out) override {
    // Keeps the first such read for the life of this object: taking the whole lock later does not
    // make what was read earlier current.
    if (!whole_ && !unlocked_read_) unlocked_read_ = n;
    ForwardingRecordFile::Read(n, out);
  }

  void LockWhole() override {
    ForwardingRecordFile::LockWhole();
    whole_ = true;
  }

  std::uint32_t Write(std::uint32_t n, std::span<const std::uint8_t> record) override {
    if (unlocked_read_) {
      Fault(name_ + ": written after record " + std::to_string(*unlocked_read_) +
            " was read without the file's whole lock");
    }
    if (n > 0 && kind_ != Kind::kOther) CheckOverwrite(n, record);
    return ForwardingRecordFile::Write(n, record);
  }

 private:
  void Fault(const std::string& what) { held_->report(what); }

  // Each record of the run that lies over one the file holds now.
  void CheckOverwrite(std::uint32_t first, std::span<const std::uint8_t> run) {
    const std::size_t size = RecordSize();
    const std::size_t wanted = kind_ == Kind::kPlayers ? PlayerRecord::kSize : MazeRecord::kSize;
    // Fixed needs exactly this size; records of another size, or a run ending in a part record, go
    // unchecked.
    if (size != wanted || run.size() % size != 0) return;
    const std::uint32_t count = inner().Count();
    std::vector<std::uint8_t> stored(size);
    // Stops at the file's end: in a file of 5, a run of 3 from record 4 checks 4 and 5, and 6 has
    // nothing under it.
    for (std::uint32_t i = 0; i * size < run.size() && first + i <= count; ++i) {
      // Reads through inner() so that the check's own read is not noted as an unlocked one.
      inner().Read(first + i, stored);
      const auto mine = run.subspan(i * size, size);
      if (kind_ == Kind::kPlayers) {
        CheckPlayer(RecordNo(first + i), DecodePlayer(Fixed<PlayerRecord>(stored)),
                    DecodePlayer(Fixed<PlayerRecord>(mine)));
      } else {
        CheckPlayerMaze(first + i, DecodeMaze(Fixed<MazeRecord>(stored)).Name,
                        DecodeMaze(Fixed<MazeRecord>(mine)).Name);
      }
    }
  }

  template <class R>
  static std::span<const std::uint8_t, R::kSize> Fixed(std::span<const std::uint8_t> bytes) {
    return std::span<const std::uint8_t, R::kSize>(bytes.data(), R::kSize);
  }

  // Two rules apply. A record that changes its free flag or either name needs the whole lock; a
  // stored record in use also needs its character's byte lock, whatever changes.
  void CheckPlayer(RecordNo n, const PlayerRecord& stored, const PlayerRecord& mine) {
    const std::string record = name_ + ": record " + std::to_string(n.value());
    const bool changes_hands = stored.SlotFree != mine.SlotFree ||
                               !(stored.UserName == mine.UserName) ||
                               !(stored.CharacterName == mine.CharacterName);
    if (changes_hands && !whole_) {
      Fault(record + " given from " + std::string(stored.CharacterName.view()) + " to " +
            std::string(mine.CharacterName.view()) + " without the file's whole lock");
    }
    if (stored.SlotFree != 0) return;
    // TryLockBytes stores host paths, so the DOS path is converted before comparing.
    const std::string lock_path = files_.HostPath(lock_path_);
    const std::uint64_t byte = CharacterLockByte(n);
    if (held_->Holds(lock_path, byte)) return;
    // A record being freed may pass without this node's lock, as long as ByteLocked finds the byte
    // unlocked.
    if (mine.SlotFree != 0 && !files_.ByteLocked(lock_path_, byte)) return;
    Fault(record + " (" + std::string(stored.CharacterName.view()) +
          ") written over without his lock on players.lck");
  }

  void CheckPlayerMaze(std::uint32_t n, const PString<25>& stored, const PString<25>& mine) {
    // Rewriting a maze under the same name needs no whole lock; a change of Name does.
    if (stored == mine || whole_) return;
    Fault(name_ + ": record " + std::to_string(n) + " given from " + std::string(stored.view()) +
          " to " + std::string(mine.view()) + " without the file's whole lock");
  }

  Files& files_;
  std::shared_ptr<HeldLocks> held_;
  std::string name_;
  Kind kind_;
  std::string lock_path_;
  bool whole_ = false;
  std::optional<std::uint32_t> unlocked_read_;
};

}  // namespace

LockCheckingFiles::LockCheckingFiles(Files& inner, std::function<void(const std::string&)> report)
    : ForwardingFiles(inner), held_(std::make_shared<HeldLocks>()) {
  held_->report = report ? std::move(report) : FailTheTest;
}

LockCheckingFiles::~LockCheckingFiles() = default;

std::unique_ptr<RecordFile> LockCheckingFiles::OpenRecords(std::string_view dos_path,
                                                           std::size_t record_size, Mode mode) {
  // The lock file is taken to lie beside the record file: db\playmaze.db gives db\players.lck.
  const std::string lock_path =
      std::string(dos_path.substr(0, NameStart(dos_path))) + "players.lck";
  return std::make_unique<CheckedRecords>(ForwardingFiles::OpenRecords(dos_path, record_size, mode),
                                          inner(), held_, LowerName(dos_path), lock_path);
}

std::unique_ptr<ByteLock> LockCheckingFiles::TryLockBytes(std::string_view dos_path,
                                                          std::uint64_t key, std::uint64_t length) {
  std::unique_ptr<ByteLock> lock = ForwardingFiles::TryLockBytes(dos_path, key, length);
  if (lock == nullptr) return nullptr;
  // The id tells apart locks over equal ranges, so releasing one leaves the other noted.
  const int id = ++held_->next_id;
  held_->ranges.push_back({id, inner().HostPath(dos_path), key, length});
  return std::make_unique<HeldLock>(std::move(lock), held_, id);
}

}  // namespace morvek::testing
