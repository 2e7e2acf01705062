// The caller's character and mazes for this session, on the files of db/.
#include "play/caller_state.h"

#include <algorithm>

#include "db/blank_name.h"
#include "db/mazes.h"
#include "db/players.h"

namespace morvek {
namespace {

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

}  // namespace

MazeCell* CallerState::CallerSquare(MazeRecord& maze) {
  const int x = CurrentPlayer.MazeX;
  const int y = CurrentPlayer.MazeY;
  return MazeRecord::OnGrid(x, y) ? &maze.At(x, y) : nullptr;
}

void CallerState::TakeLevelMaze(const MazeRecord& stored) {
  MazeRecord merged = stored;
  if (level_base_loaded_) ApplyMazeChanges(LevelMaze, level_maze_base_, merged);
  LevelMaze = merged;
  level_maze_base_ = stored;
  level_base_loaded_ = true;
}

bool CallerState::TakeCharacterLock(const Database& db, RecordNo n) {
  character_lock_.reset();
  character_lock_ = TryPlayCharacter(db, n);
  return character_lock_ != nullptr;
}

bool CallerState::CallerSlotStillHis(const Database& db) const {
  if (!player_record_no_) return true;
  return SlotHoldsCharacter(db, *player_record_no_, CurrentPlayer);
}

void CallerState::ForgetCharacter() {
  character_lock_.reset();
  player_record_no_.reset();
  player_maze_record_no_.reset();
  character_gone_ = false;
  character_elsewhere_ = false;
  level_base_loaded_ = false;
}

NewPlayerSlot CallerState::WriteNewCharacter(const Database& db) {
  const NewPlayerSlot slot = WriteToFreePlayerSlot(db, CurrentPlayer);
  player_record_no_ = slot.written;
  return slot;
}

void CallerState::TakeNewMazeBlock(const Database& db) {
  ClearPlayerMaze(PlayerMaze);
  PlayerMaze.Name = CurrentPlayer.UserName.text();
  player_maze_record_no_ = WriteNewMazeBlock(db, CurrentPlayer.UserName);
}

bool CallerState::WriteCallerRecord(const Database& db, const PlayerRecord& rec) {
  if (!player_record_no_) {
    player_record_no_ = AppendPlayerRecord(db, rec);
    // The record is his from now on: held as a loaded character is, so that no other node
    // plays him while this one may still write him.
    TakeCharacterLock(db, *player_record_no_);
    return true;
  }
  if (!WritePlayerRecord(db, rec, *player_record_no_)) {
    character_gone_ = true;
    return false;
  }
  return true;
}

void CallerState::MergeStoredLevelMaze(const Database& db) {
  const int level = CurrentPlayer.MazeLevel;
  // Without a maze read from the file there is no telling this session's squares apart.
  if (!ValidLevel(level) || !level_base_loaded_) return;
  TakeLevelMaze(level_reader_.Read(db, level));
}

void CallerState::SaveLevelMaze(const Database& db) {
  const int level = CurrentPlayer.MazeLevel;
  if (!ValidLevel(level)) return;
  if (!level_base_loaded_) {
    WriteLevelMaze(db, LevelMaze, LevelRecord(level));
    level_maze_base_ = LevelMaze;
    level_base_loaded_ = true;
    return;
  }
  const MazeRecord stored = WriteLevelChanges(db, level, LevelMaze, level_maze_base_);
  LevelMaze = stored;
  level_maze_base_ = stored;
}

bool CallerState::WriteCallerMaze(const Database& db) {
  if (!player_maze_record_no_) return true;
  if (!WritePlayerMaze(db, PlayerMaze, *player_maze_record_no_, CurrentPlayer.UserName)) {
    character_gone_ = true;
    return false;
  }
  return true;
}

void CallerState::LoadCallerMazes(const Database& db, const LoginData& login) {
  character_lock_.reset();
  character_elsewhere_ = false;
  character_gone_ = false;
  level_base_loaded_ = false;
  const NameLookup lookup = login.LocalLogin
                                ? FindPlayerByName(db, login.UserName, CurrentPlayer)
                                : FindPlayerByUserName(db, login.UserName, CurrentPlayer);
  ActivePlayerCount = lookup.active;
  player_record_no_ = lookup.found;
  PlayerRecord& me = CurrentPlayer;
  if (IsBlankName(me.CharacterName)) return;
  KeepCallerInCastle(me);
  if (!player_record_no_ || !TakeCharacterLock(db, *player_record_no_)) {
    // Played on another node right now: this node leaves him (and the world) alone.
    character_elsewhere_ = true;
    return;
  }
  // The record as it stands now that no other node can write it.
  {
    PlayerRecord fresh;
    ReadPlayerRecord(db, *player_record_no_, fresh);
    if (fresh.SlotFree == 0 && fresh.UserName == me.UserName) {
      me = fresh;
      KeepCallerInCastle(me);
    }
  }
  TakeLevelMaze(level_reader_.Read(db, me.MazeLevel));
  player_maze_record_no_ = FindPlayerMaze(db, me.MazeLevel, me.UserName, PlayerMaze);
  if (!player_maze_record_no_) {
    // A character without a block would save a lone record that shifts every later block;
    // he gets a fresh block instead.
    WriteNewMazeBlock(db, me.UserName);
    player_maze_record_no_ = FindPlayerMaze(db, me.MazeLevel, me.UserName, PlayerMaze);
  }
  MazeCell& square = LevelMaze.At(me.MazeX, me.MazeY);
  if ((square.Content == kSleeper || square.Content == kTent) &&
      // Another character asleep there (one fined for leaving on this body) keeps it.
      !SleeperAtSquare(db, me.MazeX, me.MazeY, me.MazeLevel, player_record_no_)) {
    square.Content = kEmpty;
    // He is awake from now on, for every node: nobody finds his body while he plays.
    SaveLevelMaze(db);
  }
  PlayerMaze.At(me.MazeX, me.MazeY).Wall = 1;
}

bool CallerState::SaveCallerState(const Database& db) {
  if (character_elsewhere_) return false;
  PlayerRecord& me = CurrentPlayer;
  if (character_gone_ || !WriteCallerRecord(db, me) || !WriteCallerMaze(db)) {
    // His character is gone: his own body is not laid down, but what he did to the level
    // (traps set and sprung, bodies cleared) stands.
    if (MazeCell* square = CallerSquare(LevelMaze); square != nullptr && level_base_loaded_) {
      const MazeCell& before = level_maze_base_.At(me.MazeX, me.MazeY);
      if ((square->Content == kSleeper || square->Content == kTent) &&
          before.Content != square->Content) {
        *square = before;
      }
    }
    SaveLevelMaze(db);
    return false;
  }
  SaveLevelMaze(db);
  return true;
}

void CallerState::FallAsleep(const Database& db) {
  ClearVisitMarks(PlayerMaze);
  MergeStoredLevelMaze(db);  // the square as other nodes have left it
  MazeCell* square = CallerSquare(LevelMaze);
  if (square != nullptr && square->Content == kEmpty) square->Content = kSleeper;
}

void CallerState::ClearStaleBody(const Database& db, int x, int y) {
  LevelMaze.At(x, y).Content = kEmpty;
  PlayerMaze.At(x, y).Content = kEmpty;
  if (level_base_loaded_) SaveLevelMaze(db);
}

PlayerRecord& CallerState::BeginSleeperFight(RecordNo victim_no, const PlayerRecord& victim,
                                             std::unique_ptr<ByteLock> victim_lock) {
  sleeper_fight_.emplace(SleeperFight{.victim_no = victim_no,
                                      .before = victim,
                                      .victim = victim,
                                      .x = CurrentPlayer.MazeX,
                                      .y = CurrentPlayer.MazeY,
                                      .level = CurrentPlayer.MazeLevel,
                                      .lock = std::move(victim_lock)});
  return sleeper_fight_->victim;
}

PlayerRecord CallerState::CommitSleeperFight(const Database& db) {
  if (!sleeper_fight_) return PlayerRecord{};
  SleeperFight& fight = *sleeper_fight_;
  PlayerRecord& victim = fight.victim;
  if (victim.Alive == 1) victim.Health = fight.before.Health;
  WriteSleeperChanges(db, fight.before, victim, fight.victim_no);
  if (victim.Alive == 0) {
    // His body is gone; one that another sleeper shares stays for him.
    if (SleeperAtSquare(db, fight.x, fight.y, fight.level, player_record_no_)) {
      LevelMaze.At(fight.x, fight.y).Content = kSleeper;
    }
    if (level_base_loaded_) SaveLevelMaze(db);
  }
  const PlayerRecord written = victim;
  sleeper_fight_.reset();  // and with it his lock
  return written;
}

void CallerState::ChangeLevel(const Database& db, int new_level) {
  ClearVisitMarks(PlayerMaze);
  SaveCallerState(db);
  PlayerRecord& me = CurrentPlayer;
  me.MazeLevel = static_cast<std::uint8_t>(new_level);
  level_base_loaded_ = false;
  TakeLevelMaze(level_reader_.Read(db, new_level));
  player_maze_record_no_ = FindPlayerMaze(db, new_level, me.UserName, PlayerMaze);
  me.MazeX = kStoreX;
  me.MazeY = kStoreY;
  PlayerMaze.At(kStoreX, kStoreY).Wall = 1;
}

void CallerState::CommitAscent(const Database& db) { SaveCallerState(db); }

bool CallerState::CommitLeaving(const Database& db) {
  MergeStoredLevelMaze(db);  // the square as other nodes have left it
  MazeCell& square = LevelMaze.At(CurrentPlayer.MazeX, CurrentPlayer.MazeY);
  if (square.Content == kEmpty && CurrentPlayer.Alive == 1) square.Content = kSleeper;
  const bool saved = SaveCallerState(db);
  // He has left and lies asleep: a hang-up or time-out from here on (the rankings question,
  // the closing screen) finds his own body on his square, which is no reason to fine him,
  // and has nothing more to save.
  ready_ = false;
  if (!saved && character_gone_) return false;
  character_lock_.reset();  // other nodes may find his body from now on
  return true;
}

void CallerState::CommitMachineFault(const Database& db) {
  FallAsleep(db);
  SaveCallerState(db);
}

bool CallerState::CommitCallEnd(const Database& db) {
  const bool saved = SaveCallerState(db);
  // The attacker's state is written first, with what he took; then the sleeper's, with
  // what he lost.
  if (sleeper_fight_) CommitSleeperFight(db);
  return saved;
}

}  // namespace morvek
