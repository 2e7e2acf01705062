// Deleting characters: one at a time, and the purge of those not seen for too long.
#include <cstdint>
#include <optional>
#include <vector>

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
void DeleteIn(const Database& db, RecordFile& players, PlayerRecord& rec, RecordNo n) {
  {
    auto mazes = OpenPlayerMazeFile(db);
    mazes->LockWhole();
    const std::optional<RecordNo> first = FindMazeBlockIn(*mazes, rec.UserName);
    if (first) WriteBlankBlockAt(*mazes, kBlankName, *first);
    mazes->Close();
  }
  db.Blank(rec);
  rec.SlotFree = 1;
  rec.UserName = kBlankName;
  WritePlayerAt(players, rec, n);
}

}  // namespace

void DeletePlayer(const Database& db, PlayerRecord& rec, RecordNo n) {
  auto players = OpenPlayerFile(db);
  players->LockWhole();
  DeleteIn(db, *players, rec, n);
  players->Close();
}

void PurgeOldPlayers(const Database& db, const std::function<bool(const PlayerRecord&)>& too_old,
                     const std::function<void(const PlayerRecord&)>& purged) {
  std::vector<RecordNo> marked;
  {
    auto players = OpenPlayerFile(db);
    const std::uint32_t count = players->Count();
    for (RecordNo n = RecordNo::First(); n.In(count) && n.In(kMaxPlayers); ++n) {
      if (too_old(ReadPlayerAt(*players, n))) marked.push_back(n);
    }
  }
  for (const RecordNo n : marked) {
    // Looked at again under the lock: another node may have put a new character into a
    // free slot since the scan.
    auto players = OpenPlayerFile(db);
    players->LockWhole();
    if (!n.In(players->Count())) continue;
    PlayerRecord rec = ReadPlayerAt(*players, n);
    if (rec.CharacterName.empty() || !too_old(rec)) continue;
    // A caller on a node right now (in the menu, say) is not away: his character stays.
    if (CharacterHeld(db, n)) continue;
    const PlayerRecord was = rec;
    DeleteIn(db, *players, rec, n);
    players->Close();
    purged(was);
  }
}

}  // namespace morvek
