// The caller's character and his two mazes of his level for this session: the blank record,
// the lock that keeps his character on this node, loading, saving, falling asleep and moving
// to another level. The files underneath are db/'s.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "db/maze_record.h"
#include "db/player_record.h"
#include "db/record_no.h"
#include "platform/byte_lock.h"

namespace morvek {

struct Context;

struct CallerState {
  PlayerRecord CurrentPlayer;
  // His record in players.db; none until his record has been found or written.
  std::optional<RecordNo> PlayerRecordNo;
  // False until InitPlayerRecord has set CurrentPlayer up (reset mode never does), and again
  // once the main menu has saved the caller on his way out: the exits then save nothing.
  bool player_ready = false;
  MazeRecord LevelMaze;
  MazeRecord PlayerMaze;
  // The record of playmaze.db that holds PlayerMaze; none without a maze block.
  std::optional<RecordNo> PlayerMazeRecordNo;
  std::uint8_t ActivePlayerCount = 0;

  // The master maze of the caller's level as this session last read or wrote it: the squares
  // where LevelMaze differs from it are this session's changes, the only ones a save writes
  // over the file. Until a maze has been read (level_base_loaded false) a save writes
  // LevelMaze whole.
  MazeRecord LevelMazeBase;
  bool level_base_loaded = false;
  // This node's hold on the caller's character: while it is held no other node plays him.
  std::unique_ptr<ByteLock> character_lock;
  // The caller's character is being played on another node: this one neither wakes him nor
  // saves anything of his.
  bool character_elsewhere = false;
  // A save found the caller's slot in players.db (or his maze block) holding someone else:
  // his character was deleted meanwhile, and nothing was written over it.
  bool character_gone = false;
};

// The blank record for the caller (UserName from the log-in data, today's date and time,
// the configured cash, moves and attack phrases). FindPercent is left as it was.
void InitPlayerRecord(Context& g, PlayerRecord& rec);

// Takes the lock of record n for this session (CurrentPlayer); false when another node has it.
bool TakeCharacterLock(Context& g, RecordNo n);
void ReleaseCharacterLock(Context& g);
// True while record PlayerRecordNo still holds the caller's character (CurrentPlayer): not
// freed, and not taken by another character since he was looked up.
bool CallerSlotStillHis(Context& g);
// Writes `rec` (CurrentPlayer, or a copy of it) over his record only while the slot is still
// his (checked and written under the file's lock); false, with nothing written and
// character_gone set, when it is not. Without a record number it is appended and
// PlayerRecordNo set to it.
bool WriteCallerRecord(Context& g, const PlayerRecord& rec);

// Looks the caller up (UserName only, unless the sysop logged in locally) into
// CurrentPlayer; with a character, loads LevelMaze and PlayerMaze and wakes him up. A record
// placing him outside levels 1-10 or off the rooms is brought to the nearest level or the
// store square, and a character without a maze block is given a fresh one. The character is
// this node's only while it holds his lock (TakeCharacterLock): when another node plays him,
// character_elsewhere is set and nothing is loaded. His waking up (his body leaving the
// square, unless another sleeper shares it) is written to mazes.db at once.
void LoadCallerMazes(Context& g);
// Writes CurrentPlayer, PlayerMaze and LevelMaze back, in that order. A player record not
// in the file yet is appended and PlayerRecordNo set to it; a copy with no record number
// (no block) is not written, as a lone record would shift the blocks after it.
// Writes nothing for a character played on another node; and when his slot or block no
// longer holds his character, writes neither of them (only his changes to the level, without
// his body), sets character_gone and returns false.
bool SaveCallerState(Context& g);
// Takes into LevelMaze what other nodes have changed in the master maze of the caller's
// level, keeping every square that this session has changed.
void RefreshLevelMaze(Context& g);
// Writes the squares of LevelMaze that this session changed over the master maze as the
// file holds it now, under the file's lock; LevelMaze becomes the merged maze.
void SaveLevelMaze(Context& g);
// Writes PlayerMaze over his record of playmaze.db while the block still carries his name;
// false (nothing written, character_gone set) when it does not.
bool WriteCallerMaze(Context& g);
// Leaves the castle: the visit marks of PlayerMaze are cleared, and the character lies down
// on an empty square.
void FallAsleep(Context& g);
// Saves the old level and moves the caller onto the store square of `new_level`.
void ChangeLevel(Context& g, int new_level);

}  // namespace morvek
