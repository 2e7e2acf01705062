// The caller's character and mazes for this session, on the files of db/.
#include "session/caller_state.h"

#include <algorithm>

#include "db/blank_name.h"
#include "db/mazes.h"
#include "db/players.h"
#include "door/helpers.h"
#include "platform/byte_lock.h"
#include "session/game.h"

namespace morvek {
namespace {

// The caller's square in `maze`, or null when his record holds a square off the grid.
MazeCell* CallerSquare(Game& g, MazeRecord& maze) {
  const int x = g.CurrentPlayer.MazeX;
  const int y = g.CurrentPlayer.MazeY;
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
void TakeLevelMaze(Game& g, const MazeRecord& stored) {
  MazeRecord merged = stored;
  if (g.level_base_loaded) ApplyMazeChanges(g.LevelMaze, g.LevelMazeBase, merged);
  g.LevelMaze = merged;
  g.LevelMazeBase = stored;
  g.level_base_loaded = true;
}

}  // namespace

Game::~Game() = default;

Database Game::db() {
  return Database{files(), config.DatabasePath.text(),
                  [this](PlayerRecord& rec) { InitPlayerRecord(*this, rec); }};
}

void InitPlayerRecord(Game& g, PlayerRecord& rec) {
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

bool TakeCharacterLock(Game& g, RecordNo n) {
  g.character_lock.reset();
  g.character_lock = TryPlayCharacter(g.db(), n);
  return g.character_lock != nullptr;
}

void ReleaseCharacterLock(Game& g) { g.character_lock.reset(); }

bool CallerSlotStillHis(Game& g) {
  if (!g.PlayerRecordNo) return true;
  return SlotHoldsCharacter(g.db(), *g.PlayerRecordNo, g.CurrentPlayer);
}

bool WriteCallerRecord(Game& g, const PlayerRecord& rec) {
  if (!g.PlayerRecordNo) {
    g.PlayerRecordNo = AppendPlayerRecord(g.db(), rec);
    return true;
  }
  if (!OverwriteCharacter(g.db(), rec, *g.PlayerRecordNo)) {
    g.character_gone = true;
    return false;
  }
  return true;
}

void RefreshLevelMaze(Game& g) {
  const int level = g.CurrentPlayer.MazeLevel;
  // Without a maze read from the file there is no telling this session's squares apart.
  if (!ValidLevel(level) || !g.level_base_loaded) return;
  TakeLevelMaze(g, ReadLevelMaze(g.db(), level));
}

void SaveLevelMaze(Game& g) {
  const int level = g.CurrentPlayer.MazeLevel;
  if (!ValidLevel(level)) return;
  if (!g.level_base_loaded) {
    WriteLevelMaze(g.db(), g.LevelMaze, RecordNo(static_cast<std::uint32_t>(level)));
    g.LevelMazeBase = g.LevelMaze;
    g.level_base_loaded = true;
    return;
  }
  const MazeRecord stored = WriteLevelChanges(g.db(), level, g.LevelMaze, g.LevelMazeBase);
  g.LevelMaze = stored;
  g.LevelMazeBase = stored;
}

bool WriteCallerMaze(Game& g) {
  if (!g.PlayerMazeRecordNo) return true;
  if (!WriteOwnedMaze(g.db(), g.PlayerMaze, *g.PlayerMazeRecordNo, g.CurrentPlayer.UserName)) {
    g.character_gone = true;
    return false;
  }
  return true;
}

void LoadCallerMazes(Game& g) {
  ReleaseCharacterLock(g);
  g.character_elsewhere = false;
  g.character_gone = false;
  g.level_base_loaded = false;
  const Text& name = g.term.login.UserName;
  const NameLookup lookup = g.term.login.local_login
                                ? FindPlayerByName(g.db(), name, g.CurrentPlayer)
                                : FindPlayerByUserName(g.db(), name, g.CurrentPlayer);
  g.ActivePlayerCount = lookup.active;
  g.PlayerRecordNo = lookup.found;
  PlayerRecord& me = g.CurrentPlayer;
  if (IsBlankName(me.CharacterName)) return;
  KeepCallerInCastle(me);
  if (!g.PlayerRecordNo || !TakeCharacterLock(g, *g.PlayerRecordNo)) {
    // Played on another node right now: this node leaves him (and the world) alone.
    g.character_elsewhere = true;
    return;
  }
  // The record as it stands now that no other node can write it.
  {
    PlayerRecord fresh;
    ReadPlayerRecord(g.db(), *g.PlayerRecordNo, fresh);
    if (fresh.SlotFree == 0 && fresh.UserName == me.UserName) {
      me = fresh;
      KeepCallerInCastle(me);
    }
  }
  TakeLevelMaze(g, ReadLevelMaze(g.db(), me.MazeLevel));
  g.PlayerMazeRecordNo = FindPlayerMaze(g.db(), me.MazeLevel, me.UserName, g.PlayerMaze);
  if (!g.PlayerMazeRecordNo) {
    // A character without a block would save a lone record that shifts every later block;
    // he gets a fresh block instead.
    WriteNewMazeBlock(g.db(), me.UserName);
    g.PlayerMazeRecordNo = FindPlayerMaze(g.db(), me.MazeLevel, me.UserName, g.PlayerMaze);
  }
  MazeCell& square = g.LevelMaze.At(me.MazeX, me.MazeY);
  if ((square.Content == kSleeper || square.Content == kTent) &&
      // Another character asleep there (one fined for leaving on this body) keeps it.
      !SleeperAtSquare(g.db(), me.MazeX, me.MazeY, me.MazeLevel, g.PlayerRecordNo)) {
    square.Content = kEmpty;
    // He is awake from now on, for every node: nobody finds his body while he plays.
    SaveLevelMaze(g);
  }
  g.PlayerMaze.At(me.MazeX, me.MazeY).Wall = 1;
}

bool SaveCallerState(Game& g) {
  if (g.character_elsewhere) return false;
  PlayerRecord& me = g.CurrentPlayer;
  if (g.character_gone || !WriteCallerRecord(g, me) || !WriteCallerMaze(g)) {
    // His character is gone: his own body is not laid down, but what he did to the level
    // (traps set and sprung, bodies cleared) stands.
    if (MazeCell* square = CallerSquare(g, g.LevelMaze); square != nullptr && g.level_base_loaded) {
      const MazeCell& before = g.LevelMazeBase.At(me.MazeX, me.MazeY);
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

void FallAsleep(Game& g) {
  ClearVisitMarks(g.PlayerMaze);
  RefreshLevelMaze(g);  // the square as other nodes have left it
  MazeCell* square = CallerSquare(g, g.LevelMaze);
  if (square != nullptr && square->Content == kEmpty) square->Content = kSleeper;
}

void ChangeLevel(Game& g, int new_level) {
  ClearVisitMarks(g.PlayerMaze);
  SaveCallerState(g);
  PlayerRecord& me = g.CurrentPlayer;
  me.MazeLevel = static_cast<std::uint8_t>(new_level);
  g.level_base_loaded = false;
  TakeLevelMaze(g, ReadLevelMaze(g.db(), new_level));
  g.PlayerMazeRecordNo = FindPlayerMaze(g.db(), new_level, me.UserName, g.PlayerMaze);
  me.MazeX = kStoreX;
  me.MazeY = kStoreY;
  g.PlayerMaze.At(kStoreX, kStoreY).Wall = 1;
}

}  // namespace morvek
