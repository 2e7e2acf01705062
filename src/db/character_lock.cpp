// One character on one node at a time, and the writes of the records that other nodes may
// have changed since this one read them.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>

#include "db/player_file.h"
#include "db/players.h"
#include "platform/byte_lock.h"

namespace morvek {
namespace {

Text LockFilePath(const Database& db) { return db.dir + "players.lck"; }

// Record n has two neighbouring bytes: 2n is held while he is played or fought, 2n + 1 only while
// he is fought. Record 3 has bytes 6 and 7.
std::uint64_t PlayByte(RecordNo n) { return CharacterLockByte(n); }
std::uint64_t FightByte(RecordNo n) { return CharacterLockByte(n) + 1; }

// A name's byte lies far past those of the records (2 x 65535 + 1 at most): 2^40 and up, by
// a 64-bit FNV-1a hash of the name taken to 40 bits (two names of the 50 players sharing a
// byte is a chance of about one in 10^9).
constexpr std::uint64_t kNameBytesFrom = std::uint64_t{1} << 40;

std::uint64_t NameByte(const Text& user_name) {
  Text kept = user_name;
  // Names that differ only past the field's capacity get the same byte.
  kept.Cut(decltype(PlayerRecord::UserName)::kCapacity);
  std::uint64_t hash = 14695981039346656037ull;
  for (std::uint8_t b : kept) {
    hash ^= b;
    hash *= 1099511628211ull;
  }
  return kNameBytesFrom + (hash & (kNameBytesFrom - 1));
}

// Guards against a slot that was freed or given to someone else since `mine` was read; a record
// number alone does not prove identity.
bool SameCharacter(const PlayerRecord& stored, const PlayerRecord& mine) {
  return stored.SlotFree == 0 && stored.UserName == mine.UserName &&
         stored.CharacterName == mine.CharacterName;
}

}  // namespace

std::uint64_t CharacterLockByte(RecordNo n) { return 2 * std::uint64_t{n.value()}; }

// Takes both bytes in one range, so it fails while he is in play or in another fight.
std::unique_ptr<ByteLock> TryLockCharacter(const Database& db, RecordNo n) {
  return db.files.TryLockBytes(LockFilePath(db).view(), PlayByte(n), 2);
}

// Leaves the fight byte free, which is how CharacterInPlay tells a player from a sleeper under
// attack.
std::unique_ptr<ByteLock> TryPlayCharacter(const Database& db, RecordNo n) {
  return db.files.TryLockBytes(LockFilePath(db).view(), PlayByte(n), 1);
}

bool CharacterHeld(const Database& db, RecordNo n) {
  return db.files.ByteLocked(LockFilePath(db).view(), PlayByte(n));
}

std::unique_ptr<ByteLock> TryLockNewCharacter(const Database& db, const Text& user_name) {
  return db.files.TryLockBytes(LockFilePath(db).view(), NameByte(user_name), 1);
}

// The two probes are separate, so the answer is a snapshot; FindBody still has to win
// TryLockCharacter before it acts.
bool CharacterInPlay(const Database& db, RecordNo n) {
  return CharacterHeld(db, n) && !db.files.ByteLocked(LockFilePath(db).view(), FightByte(n));
}

bool SlotHoldsCharacter(const Database& db, RecordNo n, const PlayerRecord& rec) {
  auto file = OpenPlayerFile(db);
  if (!n.In(file->Count())) return false;
  return SameCharacter(ReadPlayerAt(*file, n), rec);
}

bool WritePlayerRecord(const Database& db, const PlayerRecord& rec, RecordNo n) {
  auto file = OpenPlayerFile(db);
  // The lock comes before the identity check, so the slot cannot change hands between check and
  // write.
  file->LockWhole();
  if (!n.In(file->Count()) || !SameCharacter(ReadPlayerAt(*file, n), rec)) return false;
  WritePlayerAt(*file, rec, n);
  file->Close();
  return true;
}

std::optional<RecordNo> FindSleeperAtSquare(const Database& db, int x, int y, int level,
                                            std::optional<RecordNo> caller_no, PlayerRecord& rec) {
  {
    auto file = OpenPlayerFile(db);
    const std::uint32_t count = file->Count();
    for (RecordNo n = RecordNo::First(); n.In(count); ++n) {
      // Without a caller number this never matches, and no record is skipped.
      if (n == caller_no) continue;
      PlayerRecord candidate = ReadPlayerAt(*file, n);
      if (candidate.SlotFree != 0 || candidate.MazeX != x || candidate.MazeY != y ||
          candidate.MazeLevel != level) {
        continue;
      }
      // A sleeper being fought on another node passes this test and is returned; the caller's lock
      // attempt then fails.
      if (CharacterInPlay(db, n)) continue;  // awake elsewhere
      rec = candidate;
      return n;
    }
  }
  // A miss overwrites `rec`, so FindBody can recognise it by the blank name.
  db.Blank(rec);
  return std::nullopt;
}

bool SleeperAtSquare(const Database& db, int x, int y, int level,
                     std::optional<RecordNo> caller_no) {
  PlayerRecord other;
  return FindSleeperAtSquare(db, x, y, level, caller_no, other) && other.Alive == 1;
}

void WriteSleeperChanges(const Database& db, const PlayerRecord& before, const PlayerRecord& after,
                         RecordNo n) {
  auto file = OpenPlayerFile(db);
  file->LockWhole();
  if (!n.In(file->Count())) return;
  PlayerRecord stored = ReadPlayerAt(*file, n);
  if (!SameCharacter(stored, before)) return;
  // Applies the fight's difference to the cash now stored, keeping changes made meanwhile: 500
  // before, 300 after and 650 stored give 450. The sum is 64-bit so that it cannot overflow before
  // the clamp.
  const std::int64_t cash = std::int64_t{stored.Cash} + after.Cash - before.Cash;
  stored.Cash = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(cash, INT32_MIN, INT32_MAX));
  // Only a death in this fight moves the body and clears Health; otherwise the stored values
  // stand.
  if (after.Alive == 0 && before.Alive != 0) {
    stored.Alive = 0;
    stored.Health = 0;
    stored.MazeX = after.MazeX;
    stored.MazeY = after.MazeY;
  }
  WritePlayerAt(*file, stored, n);
  file->Close();
}

}  // namespace morvek
