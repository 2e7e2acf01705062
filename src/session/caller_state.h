// The caller's character and his two mazes of his level for this session: the blank record,
// the lock that keeps his character on this node, loading, saving, falling asleep and moving
// to another level. The files underneath are db/'s.
#pragma once

#include <cstdint>

#include "db/player_record.h"
#include "db/record_no.h"

namespace morvek {

struct Game;

// The blank record for the caller (UserName from the log-in data, today's date and time,
// the configured cash, moves and attack phrases). FindPercent is left as it was.
void InitPlayerRecord(Game& g, PlayerRecord& rec);

// Takes the lock of record n for this session (CurrentPlayer); false when another node has it.
bool TakeCharacterLock(Game& g, RecordNo n);
void ReleaseCharacterLock(Game& g);
// True while record PlayerRecordNo still holds the caller's character (CurrentPlayer): not
// freed, and not taken by another character since he was looked up.
bool CallerSlotStillHis(Game& g);
// Writes `rec` (CurrentPlayer, or a copy of it) over his record only while the slot is still
// his (checked and written under the file's lock); false, with nothing written and
// character_gone set, when it is not. Without a record number it is appended and
// PlayerRecordNo set to it.
bool WriteCallerRecord(Game& g, const PlayerRecord& rec);

// Looks the caller up (UserName only, unless the sysop logged in locally) into
// CurrentPlayer; with a character, loads LevelMaze and PlayerMaze and wakes him up. A record
// placing him outside levels 1-10 or off the rooms is brought to the nearest level or the
// store square, and a character without a maze block is given a fresh one. The character is
// this node's only while it holds his lock (TakeCharacterLock): when another node plays him,
// character_elsewhere is set and nothing is loaded. His waking up (his body leaving the
// square, unless another sleeper shares it) is written to mazes.db at once.
void LoadCallerMazes(Game& g);
// Writes CurrentPlayer, PlayerMaze and LevelMaze back, in that order. A player record not
// in the file yet is appended and PlayerRecordNo set to it; a copy with no record number
// (no block) is not written, as a lone record would shift the blocks after it.
// Writes nothing for a character played on another node; and when his slot or block no
// longer holds his character, writes neither of them (only his changes to the level, without
// his body), sets character_gone and returns false.
bool SaveCallerState(Game& g);
// Takes into LevelMaze what other nodes have changed in the master maze of the caller's
// level, keeping every square that this session has changed.
void RefreshLevelMaze(Game& g);
// Writes the squares of LevelMaze that this session changed over the master maze as the
// file holds it now, under the file's lock; LevelMaze becomes the merged maze.
void SaveLevelMaze(Game& g);
// Writes PlayerMaze over his record of playmaze.db while the block still carries his name;
// false (nothing written, character_gone set) when it does not.
bool WriteCallerMaze(Game& g);
// Leaves the castle: the visit marks of PlayerMaze are cleared, and the character lies down
// on an empty square.
void FallAsleep(Game& g);
// Saves the old level and moves the caller onto the store square of `new_level`.
void ChangeLevel(Game& g, int new_level);

}  // namespace morvek
