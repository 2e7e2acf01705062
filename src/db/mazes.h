// mazes.db, playmaze.db and castle.dat: the master mazes, the players' copies and the
// level names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "db/maze_record.h"
#include "db/record_no.h"
#include "text/text.h"

namespace morvek {

class Files;
struct Game;

// Square codes of a maze cell's Content (traps are the numbers 1 to 20).
inline constexpr std::uint8_t kEmpty = ' ';
inline constexpr std::uint8_t kStore = 'S';
inline constexpr std::uint8_t kGatekeeper = 'G';
inline constexpr std::uint8_t kVending = 'V';
inline constexpr std::uint8_t kKey = 'K';
inline constexpr std::uint8_t kSleeper = 'P';
inline constexpr std::uint8_t kTent = 'T';
inline constexpr bool IsTrapCode(std::uint8_t c) { return c >= 1 && c <= 20; }

inline constexpr int kStoreX = 38;
inline constexpr int kStoreY = 10;

inline constexpr int kLevelCount = 10;
// Records per character in playmaze.db: one copy of each level.
inline constexpr int kMazeBlockSize = kLevelCount;

// True for a square a player can stand on: both coordinates even, inside the outer ring.
inline constexpr bool IsRoom(int x, int y) {
  return x >= 2 && x <= MazeRecord::kWidth - 1 && y >= 2 && y <= MazeRecord::kHeight - 1 &&
         x % 2 == 0 && y % 2 == 0;
}

// Record `level` of mazes.db (1-10); a record past the end is a FileError.
MazeRecord ReadLevelMaze(Game& g, int level);
// Writes rec as record n of mazes.db.
void WriteLevelMaze(Game& g, const MazeRecord& rec, RecordNo n);
// Appends rec to mazes.db; the number of the record written.
RecordNo AppendLevelMaze(Game& g, const MazeRecord& rec);
// The owner's copy of `level` and its record number, or nullopt (rec untouched) without a
// block. A block that ends before `level` is a FileError.
std::optional<RecordNo> FindPlayerMaze(Game& g, int level, const Text& owner, MazeRecord& rec);
// The number of the first record of playmaze.db named "BLANK", or nullopt.
std::optional<RecordNo> FindFreeMazeBlock(Game& g);
// The blank maze: name "BLANK", every cell unseen and empty.
void ClearPlayerMaze(MazeRecord& rec);
// Writes rec as record n of playmaze.db.
void WritePlayerMaze(Game& g, const MazeRecord& rec, RecordNo n);
// Appends rec to playmaze.db; the number of the record written.
RecordNo AppendPlayerMaze(Game& g, const MazeRecord& rec);
// Writes the ten blank records of a new character's maze block, named `owner`, over the
// first free block or appended, holding the file's lock from the scan to the last write.
// Returns the number of the block's first record (the copy of level 1). An owner who has a
// block already (given to him meanwhile on another node) keeps it, and nothing is written.
RecordNo WriteNewMazeBlock(Game& g, const Text& owner);
// Looks the caller up (UserName only, unless the sysop logged in locally) into
// CurrentPlayer; with a character, loads LevelMaze and PlayerMaze and wakes him up. A record
// placing him outside levels 1-10 or off the rooms is brought to the nearest level or the
// store square, and a character without a maze block is given a fresh one. The character is
// this node's only while it holds his lock (TakeCharacterLock): when another node plays him,
// character_elsewhere is set and nothing is loaded. His waking up (his body leaving the
// square, unless another sleeper shares it) is written to mazes.db at once.
void LoadCallerMazes(Game& g);
// Every 'P' and 'T' mark in PlayerMaze becomes ' '.
void ClearVisitMarks(Game& g);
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
// Leaves the castle: ClearVisitMarks, and the character lies down on an empty square.
void FallAsleep(Game& g);
// Saves the old level and moves the caller onto the store square of `new_level`.
void ChangeLevel(Game& g, int new_level);

// castle.dat: ten 21-byte records, the names of levels 1 to 10.
inline constexpr std::size_t kLevelNameSize = 21;
using LevelName = PString<20>;
std::array<std::uint8_t, kLevelNameSize> EncodeLevelName(const LevelName& name);
LevelName DecodeLevelName(std::span<const std::uint8_t, kLevelNameSize> bytes);
// The name of level 1-10 from castle.dat; a missing file or record is a FileError.
Text ReadLevelName(Game& g, int level);
// The ten names, read in one opening of castle.dat.
std::array<Text, kLevelCount> ReadLevelNames(Game& g);
// The same from the castle.dat in `level_path` (a configured DOS path).
std::array<Text, kLevelCount> ReadLevelNames(Files& files, const Text& level_path);

}  // namespace morvek
