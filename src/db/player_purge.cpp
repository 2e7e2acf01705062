// Deleting characters: one at a time, and the purge of those not seen for too long.
#include <array>
#include <cstdint>

#include "db/maze_file.h"
#include "db/blank_name.h"
#include "db/mazes.h"
#include "db/player_file.h"
#include "db/players.h"

namespace morvek {
namespace {

// Frees record n of the open (and locked) players.db and the owner's maze block. The block
// is found and blanked under playmaze.db's lock, so that a new character taking a free block
// at the same moment on another node is never overwritten.
void DeleteIn(const Database& db, RecordFile& players, PlayerRecord& rec, std::uint32_t n) {
  {
    auto mazes = OpenPlayerMazeFile(db);
    mazes->LockWhole();
    const std::uint16_t first = FindMazeBlockIn(*mazes, rec.UserName);
    if (first != 0) WriteBlankBlockAt(*mazes, kBlankName, first);
    mazes->Close();
  }
  db.Blank(rec);
  rec.SlotFree = 1;
  rec.UserName = kBlankName;
  WritePlayerAt(players, rec, n);
}

}  // namespace

void DeletePlayer(const Database& db, PlayerRecord& rec, std::int16_t n) {
  auto players = OpenPlayerFile(db);
  players->LockWhole();
  DeleteIn(db, *players, rec, static_cast<std::uint16_t>(n));
  players->Close();
}

void PurgeOldPlayers(const Database& db, const std::function<bool(const PlayerRecord&)>& too_old,
                     const std::function<void(const PlayerRecord&)>& purged) {
  std::array<bool, kMaxPlayers> marked{};
  {
    auto players = OpenPlayerFile(db);
    const std::uint32_t count = players->Count();
    for (std::uint32_t n = 1; n <= count && n <= kMaxPlayers; ++n) {
      marked[n - 1] = too_old(ReadPlayerAt(*players, n));
    }
  }
  for (std::uint32_t n = 1; n <= kMaxPlayers; ++n) {
    if (!marked[n - 1]) continue;
    // Looked at again under the lock: another node may have put a new character into a
    // free slot since the scan.
    auto players = OpenPlayerFile(db);
    players->LockWhole();
    if (n > players->Count()) continue;
    PlayerRecord rec = ReadPlayerAt(*players, n);
    if (rec.CharacterName.empty() || !too_old(rec)) continue;
    // A caller on a node right now (in the menu, say) is not away: his character stays.
    if (CharacterHeld(db, static_cast<std::uint16_t>(n))) continue;
    const PlayerRecord was = rec;
    DeleteIn(db, *players, rec, n);
    players->Close();
    purged(was);
  }
}

}  // namespace morvek
