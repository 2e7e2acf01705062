// Deleting characters: one at a time, and the purge of those not seen for too long.
#include <cstdint>
#include <optional>
#include <vector>

#include "db/maze_file.h"
#include "db/blank_name.h"
#include "db/mazes.h"
#include "db/player_file.h"
#include "db/players.h"
#include "door/helpers.h"
#include "session/game.h"
#include "session/log.h"

namespace morvek {
namespace {


bool NotSeenForTooLong(Game& g, const PlayerRecord& rec, const Text& today) {
  const auto days = static_cast<std::uint32_t>(DaysBetween(rec.LastDatePlayed, today));
  return days > g.config.DaysBeforePurge;
}

// Frees record n of the open (and locked) players.db and the owner's maze block. The block
// is found and blanked under playmaze.db's lock, so that a new character taking a free block
// at the same moment on another node is never overwritten.
void DeleteIn(Game& g, RecordFile& players, PlayerRecord& rec, RecordNo n) {
  {
    auto mazes = OpenPlayerMazeFile(g);
    mazes->LockWhole();
    const std::optional<RecordNo> first = FindMazeBlockIn(*mazes, rec.UserName);
    if (first) WriteBlankBlockAt(*mazes, kBlankName, *first);
    mazes->Close();
  }
  InitPlayerRecord(g, rec);
  rec.SlotFree = 1;
  rec.UserName = kBlankName;
  WritePlayerAt(players, rec, n);
}

}  // namespace

void DeletePlayer(Game& g, PlayerRecord& rec, RecordNo n) {
  auto players = OpenPlayerFile(g);
  players->LockWhole();
  DeleteIn(g, *players, rec, n);
  players->Close();
}

void PurgeOldPlayers(Game& g) {
  const Text today = DateText(g.term);
  std::vector<RecordNo> marked;
  {
    auto players = OpenPlayerFile(g);
    const std::uint32_t count = players->Count();
    for (RecordNo n = RecordNo::First(); n.In(count) && n.In(kMaxPlayers); ++n) {
      if (NotSeenForTooLong(g, ReadPlayerAt(*players, n), today)) marked.push_back(n);
    }
  }
  for (const RecordNo n : marked) {
    // Looked at again under the lock: another node may have put a new character into a
    // free slot since the scan.
    auto players = OpenPlayerFile(g);
    players->LockWhole();
    if (!n.In(players->Count())) continue;
    PlayerRecord rec = ReadPlayerAt(*players, n);
    if (rec.CharacterName.empty() || !NotSeenForTooLong(g, rec, today)) continue;
    // A caller on a node right now (in the menu, say) is not away: his character stays.
    if (CharacterHeld(g, n)) continue;
    const Text line = rec.CharacterName.text() + " was purged at " + TimeText(g.term) + " on " + today +
                      ", last played " + rec.LastDatePlayed.text();
    DeleteIn(g, *players, rec, n);
    players->Close();
    WriteLog(g, line);
  }
}

}  // namespace morvek
