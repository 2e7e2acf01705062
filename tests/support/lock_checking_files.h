// Files that fail the running test when a record file is changed without the lock the change
// needs. One object stands for one node: the locks on players.lck that it gave out are this
// node's. The rules:
// - any record file: no write in an opening that read a record before it took the file's
//   whole lock (a read-then-write sequence another node could break into);
// - players.db and playmaze.db: no write over a record that gives it another holder (a player
//   slot's SlotFree, UserName or CharacterName; a maze copy's owner name) without the file's
//   whole lock, as the sequences that give out free slots and blocks decide by the holders;
// - players.db: no write over a character's record (in use as the file holds it) unless this
//   node holds his lock on players.lck (CharacterLockByte: playing him, or fighting him
//   asleep), or frees him while no node holds it (the purge).
// Everything is still handed on to the files underneath.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forwarding_files.h"

namespace morvek::testing {

// The node's locks on lock files and where its faults go.
struct HeldLocks;

class LockCheckingFiles : public ForwardingFiles {
 public:
  // `report` is called with each fault found; by default it fails the running test (and
  // outside a test, aborts).
  explicit LockCheckingFiles(Files& inner, std::function<void(const std::string&)> report = {});
  ~LockCheckingFiles() override;

  std::unique_ptr<RecordFile> OpenRecords(std::string_view dos_path, std::size_t record_size,
                                          Mode mode) override;
  std::unique_ptr<ByteLock> TryLockBytes(std::string_view dos_path, std::uint64_t key,
                                         std::uint64_t length) override;

 private:
  std::shared_ptr<HeldLocks> held_;
};

}  // namespace morvek::testing
