// The caller's character and mazes for this session, on the files of db/.
#include "play/caller_state.h"

#include <algorithm>

#include "db/blank_name.h"
#include "db/mazes.h"
#include "db/players.h"
#include "door/helpers.h"
#include "platform/byte_lock.h"
#include "play/context.h"

namespace morvek {
namespace {

// The caller's square in `maze`, or null when his record holds a square off the grid.
MazeCell* CallerSquare(Context& g, MazeRecord& maze) {
  const int x = g.caller.CurrentPlayer.MazeX;
  const int y = g.caller.CurrentPlayer.MazeY;
  return MazeRecord::OnGrid(x, y) ? &maze.At(x, y) : nullptr;
}

// A record read from a damaged players.db may place the character off the castle: a level
// outside 1-10 is taken as the nearest level, a square that is not a room as the store.
void KeepCallerInCastle(PlayerRecord& rec) {
  rec.MazeLevel = static_cast<std::uint8_t>(std::clamp<int>(rec.MazeLevel, 1, kLevelCount));
  if (!IsRoom(rec.MazeX, rec.MazeY)) {
    rec.MazeX = kStoreX;
    rec.MazeY = kStoreY;
  }
}

bool ValidLevel(int level) { return level >= 1 && level <= kLevelCount; }

// The session's view of its level becomes `stored` with its own changes on top.
void TakeLevelMaze(Context& g, const MazeRecord& stored) {
  MazeRecord merged = stored;
  if (g.caller.level_base_loaded) ApplyMazeChanges(g.caller.LevelMaze, g.caller.LevelMazeBase, merged);
  g.caller.LevelMaze = merged;
  g.caller.LevelMazeBase = stored;
  g.caller.level_base_loaded = true;
}

}  // namespace

void InitPlayerRecord(Context& g, PlayerRecord& rec) {
  const std::uint8_t find_percent = rec.FindPercent;
  rec = PlayerRecord{};
  rec.FindPercent = find_percent;
  rec.SlotFree = 0;
  rec.UserName = g.term.login.UserName;
  rec.CharacterName = kBlankName;
  rec.Alive = 1;
  rec.LastDatePlayed = DateText(g.term);
  rec.LastTimePlayed = TimeText(g.term);
  rec.CharacterClass = 'W';
  rec.CharacterLevel = 1;
  rec.MazeLevel = 1;
  rec.MazeX = 38;
  rec.MazeY = 10;
  rec.Experience = 1;
  rec.Cash = g.config.StartingCash;
  rec.MovesLeft = g.config.MovesPerDay;
  rec.AttackPhrase1 = g.config.AttackPhrase1.text();
  rec.AttackPhrase2 = g.config.AttackPhrase2.text();
  rec.AttackPhrase3 = g.config.AttackPhrase3.text();
}

bool TakeCharacterLock(Context& g, RecordNo n) {
  g.caller.character_lock.reset();
  g.caller.character_lock = TryPlayCharacter(g.db(), n);
  return g.caller.character_lock != nullptr;
}

void ReleaseCharacterLock(Context& g) { g.caller.character_lock.reset(); }

bool CallerSlotStillHis(Context& g) {
  if (!g.caller.PlayerRecordNo) return true;
  return SlotHoldsCharacter(g.db(), *g.caller.PlayerRecordNo, g.caller.CurrentPlayer);
}

bool WriteCallerRecord(Context& g, const PlayerRecord& rec) {
  if (!g.caller.PlayerRecordNo) {
    g.caller.PlayerRecordNo = AppendPlayerRecord(g.db(), rec);
    return true;
  }
  if (!OverwriteCharacter(g.db(), rec, *g.caller.PlayerRecordNo)) {
    g.caller.character_gone = true;
    return false;
  }
  return true;
}

void RefreshLevelMaze(Context& g) {
  const int level = g.caller.CurrentPlayer.MazeLevel;
  // Without a maze read from the file there is no telling this session's squares apart.
  if (!ValidLevel(level) || !g.caller.level_base_loaded) return;
  TakeLevelMaze(g, ReadLevelMaze(g.db(), level));
}

void SaveLevelMaze(Context& g) {
  const int level = g.caller.CurrentPlayer.MazeLevel;
  if (!ValidLevel(level)) return;
  if (!g.caller.level_base_loaded) {
    WriteLevelMaze(g.db(), g.caller.LevelMaze, LevelRecord(level));
    g.caller.LevelMazeBase = g.caller.LevelMaze;
    g.caller.level_base_loaded = true;
    return;
  }
  const MazeRecord stored = WriteLevelChanges(g.db(), level, g.caller.LevelMaze, g.caller.LevelMazeBase);
  g.caller.LevelMaze = stored;
  g.caller.LevelMazeBase = stored;
}

bool WriteCallerMaze(Context& g) {
  if (!g.caller.PlayerMazeRecordNo) return true;
  if (!WriteOwnedMaze(g.db(), g.caller.PlayerMaze, *g.caller.PlayerMazeRecordNo, g.caller.CurrentPlayer.UserName)) {
    g.caller.character_gone = true;
    return false;
  }
  return true;
}

void LoadCallerMazes(Context& g) {
  ReleaseCharacterLock(g);
  g.caller.character_elsewhere = false;
  g.caller.character_gone = false;
  g.caller.level_base_loaded = false;
  const Text& name = g.term.login.UserName;
  const NameLookup lookup = g.term.login.local_login
                                ? FindPlayerByName(g.db(), name, g.caller.CurrentPlayer)
                                : FindPlayerByUserName(g.db(), name, g.caller.CurrentPlayer);
  g.caller.ActivePlayerCount = lookup.active;
  g.caller.PlayerRecordNo = lookup.found;
  PlayerRecord& me = g.caller.CurrentPlayer;
  if (IsBlankName(me.CharacterName)) return;
  KeepCallerInCastle(me);
  if (!g.caller.PlayerRecordNo || !TakeCharacterLock(g, *g.caller.PlayerRecordNo)) {
    // Played on another node right now: this node leaves him (and the world) alone.
    g.caller.character_elsewhere = true;
    return;
  }
  // The record as it stands now that no other node can write it.
  {
    PlayerRecord fresh;
    ReadPlayerRecord(g.db(), *g.caller.PlayerRecordNo, fresh);
    if (fresh.SlotFree == 0 && fresh.UserName == me.UserName) {
      me = fresh;
      KeepCallerInCastle(me);
    }
  }
  TakeLevelMaze(g, ReadLevelMaze(g.db(), me.MazeLevel));
  g.caller.PlayerMazeRecordNo = FindPlayerMaze(g.db(), me.MazeLevel, me.UserName, g.caller.PlayerMaze);
  if (!g.caller.PlayerMazeRecordNo) {
    // A character without a block would save a lone record that shifts every later block;
    // he gets a fresh block instead.
    WriteNewMazeBlock(g.db(), me.UserName);
    g.caller.PlayerMazeRecordNo = FindPlayerMaze(g.db(), me.MazeLevel, me.UserName, g.caller.PlayerMaze);
  }
  MazeCell& square = g.caller.LevelMaze.At(me.MazeX, me.MazeY);
  if ((square.Content == kSleeper || square.Content == kTent) &&
      // Another character asleep there (one fined for leaving on this body) keeps it.
      !SleeperAtSquare(g.db(), me.MazeX, me.MazeY, me.MazeLevel, g.caller.PlayerRecordNo)) {
    square.Content = kEmpty;
    // He is awake from now on, for every node: nobody finds his body while he plays.
    SaveLevelMaze(g);
  }
  g.caller.PlayerMaze.At(me.MazeX, me.MazeY).Wall = 1;
}

bool SaveCallerState(Context& g) {
  if (g.caller.character_elsewhere) return false;
  PlayerRecord& me = g.caller.CurrentPlayer;
  if (g.caller.character_gone || !WriteCallerRecord(g, me) || !WriteCallerMaze(g)) {
    // His character is gone: his own body is not laid down, but what he did to the level
    // (traps set and sprung, bodies cleared) stands.
    if (MazeCell* square = CallerSquare(g, g.caller.LevelMaze); square != nullptr && g.caller.level_base_loaded) {
      const MazeCell& before = g.caller.LevelMazeBase.At(me.MazeX, me.MazeY);
      if ((square->Content == kSleeper || square->Content == kTent) &&
          before.Content != square->Content) {
        *square = before;
      }
    }
    SaveLevelMaze(g);
    return false;
  }
  SaveLevelMaze(g);
  return true;
}

void FallAsleep(Context& g) {
  ClearVisitMarks(g.caller.PlayerMaze);
  RefreshLevelMaze(g);  // the square as other nodes have left it
  MazeCell* square = CallerSquare(g, g.caller.LevelMaze);
  if (square != nullptr && square->Content == kEmpty) square->Content = kSleeper;
}

void ChangeLevel(Context& g, int new_level) {
  ClearVisitMarks(g.caller.PlayerMaze);
  SaveCallerState(g);
  PlayerRecord& me = g.caller.CurrentPlayer;
  me.MazeLevel = static_cast<std::uint8_t>(new_level);
  g.caller.level_base_loaded = false;
  TakeLevelMaze(g, ReadLevelMaze(g.db(), new_level));
  g.caller.PlayerMazeRecordNo = FindPlayerMaze(g.db(), new_level, me.UserName, g.caller.PlayerMaze);
  me.MazeX = kStoreX;
  me.MazeY = kStoreY;
  g.caller.PlayerMaze.At(kStoreX, kStoreY).Wall = 1;
}

}  // namespace morvek
