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
#include "session/game.h"

namespace morvek {
namespace {

Text LockFilePath(Game& g) { return g.config.DatabasePath.text() + "players.lck"; }

// Record n owns bytes 2n and 2n + 1 of the lock file: a node playing him holds the first, a
// node fighting him asleep holds both.
std::uint64_t PlayByte(RecordNo n) { return 2 * std::uint64_t{n.value()}; }
std::uint64_t FightByte(RecordNo n) { return 2 * std::uint64_t{n.value()} + 1; }

bool SameCharacter(const PlayerRecord& stored, const PlayerRecord& mine) {
  return stored.SlotFree == 0 && stored.UserName == mine.UserName &&
         stored.CharacterName == mine.CharacterName;
}

}  // namespace

Game::~Game() = default;

std::unique_ptr<ByteLock> TryLockCharacter(Game& g, RecordNo n) {
  return TryLockByte(g.files(), LockFilePath(g).view(), PlayByte(n), 2);
}

bool TakeCharacterLock(Game& g, RecordNo n) {
  g.character_lock.reset();
  g.character_lock = TryLockByte(g.files(), LockFilePath(g).view(), PlayByte(n));
  return g.character_lock != nullptr;
}

void ReleaseCharacterLock(Game& g) { g.character_lock.reset(); }

bool CharacterHeld(Game& g, RecordNo n) {
  return ByteLocked(g.files(), LockFilePath(g).view(), PlayByte(n));
}

bool CharacterInPlay(Game& g, RecordNo n) {
  return CharacterHeld(g, n) && !ByteLocked(g.files(), LockFilePath(g).view(), FightByte(n));
}

bool CallerSlotStillHis(Game& g) {
  if (!g.PlayerRecordNo) return true;
  auto file = OpenPlayerFile(g);
  if (!g.PlayerRecordNo->In(file->Count())) return false;
  return SameCharacter(ReadPlayerAt(*file, *g.PlayerRecordNo), g.CurrentPlayer);
}

bool WriteCallerRecord(Game& g, const PlayerRecord& rec) {
  auto file = OpenPlayerFile(g);
  if (!g.PlayerRecordNo) {
    g.PlayerRecordNo = AppendPlayerTo(*file, rec);
    file->Close();
    return true;
  }
  file->LockWhole();
  if (!g.PlayerRecordNo->In(file->Count()) ||
      !SameCharacter(ReadPlayerAt(*file, *g.PlayerRecordNo), rec)) {
    g.character_gone = true;
    return false;
  }
  WritePlayerAt(*file, rec, *g.PlayerRecordNo);
  file->Close();
  return true;
}

std::optional<RecordNo> FindSleeperAtSquare(Game& g, int x, int y, int level, PlayerRecord& rec) {
  {
    auto file = OpenPlayerFile(g);
    const std::uint32_t count = file->Count();
    for (RecordNo n = RecordNo::First(); n.In(count); ++n) {
      if (n == g.PlayerRecordNo) continue;
      PlayerRecord candidate = ReadPlayerAt(*file, n);
      if (candidate.SlotFree != 0 || candidate.MazeX != x || candidate.MazeY != y ||
          candidate.MazeLevel != level) {
        continue;
      }
      if (CharacterInPlay(g, n)) continue;  // awake elsewhere
      rec = candidate;
      return n;
    }
  }
  InitPlayerRecord(g, rec);
  return std::nullopt;
}

bool SleeperAtSquare(Game& g, int x, int y, int level) {
  PlayerRecord other;
  return FindSleeperAtSquare(g, x, y, level, other) && other.Alive == 1;
}

void WriteSleeperChanges(Game& g, const PlayerRecord& before, const PlayerRecord& after,
                         RecordNo n) {
  auto file = OpenPlayerFile(g);
  file->LockWhole();
  if (!n.In(file->Count())) return;
  PlayerRecord stored = ReadPlayerAt(*file, n);
  if (!SameCharacter(stored, before)) return;
  const std::int64_t cash = std::int64_t{stored.Cash} + after.Cash - before.Cash;
  stored.Cash = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(cash, INT32_MIN, INT32_MAX));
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
