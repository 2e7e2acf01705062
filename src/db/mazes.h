// mazes.db, playmaze.db and castle.dat: the master mazes, the players' copies and the
// level names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "db/database.h"
#include "db/maze_record.h"
#include "db/record_no.h"
#include "platform/files.h"
#include "text/text.h"

namespace morvek {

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

// Record `level` of mazes.db holds the master maze of that level (1-10).
inline RecordNo LevelRecord(int level) { return RecordNo(static_cast<std::uint32_t>(level)); }

// Record `level` of mazes.db (1-10); a record past the end is a FileError.
MazeRecord ReadLevelMaze(const Database& db, int level);
// mazes.db kept open between reads, for the level read on every step: each read still
// takes the record's shared lock, and the file is opened again when the path names another
// file than the one open (a reset that replaced it) or the files layer cannot tell. A file
// that was cut short meanwhile fails the read as a FileError, as a fresh open would.
class LevelMazeReader {
 public:
  MazeRecord Read(const Database& db, int level);
  // Closes the file; the next read opens it again.
  void Close();

 private:
  std::unique_ptr<RecordFile> file_;
  const Files* files_ = nullptr;  // the files layer file_ came from
  Text path_;
};
// Writes rec as record n of mazes.db.
void WriteLevelMaze(const Database& db, const MazeRecord& rec, RecordNo n);
// `stored` with every square where `mine` differs from `base` (the maze as `mine` was read)
// taken from `mine`; true when that changes `stored`.
bool ApplyMazeChanges(const MazeRecord& mine, const MazeRecord& base, MazeRecord& stored);
// Writes the squares where `mine` differs from `base` over record `level` of mazes.db as the
// file holds it now, read, merged and written under the file's lock, so that a square
// another node changed meanwhile is kept unless `mine` changed it too. Returns the merged
// maze.
MazeRecord WriteLevelChanges(const Database& db, int level, const MazeRecord& mine,
                             const MazeRecord& base);
// The owner's copy of `level` and its record number, or nullopt (rec untouched) without a
// block. A block that ends before `level` is a FileError.
std::optional<RecordNo> FindPlayerMaze(const Database& db, int level, const Text& owner,
                                       MazeRecord& rec);
// The blank maze: name "BLANK", every cell unseen and empty.
void ClearPlayerMaze(MazeRecord& rec);
// Writes rec over record n of playmaze.db while its block still carries `owner`'s name
// (checked and written under the file's lock); false, with nothing written, when it does
// not: a deleted character's block is blank, or another's once a new character has taken
// it.
bool WritePlayerMaze(const Database& db, const MazeRecord& rec, RecordNo n, const Text& owner);
// Writes the ten blank records of a new character's maze block, named `owner`, over the
// first free block or appended, holding the file's lock from the scan to the last write.
// Returns the number of the block's first record (the copy of level 1). An owner who has a
// block already (given to him meanwhile on another node) keeps it, and nothing is written.
RecordNo WriteNewMazeBlock(const Database& db, const Text& owner);
// Every 'P' and 'T' mark of a player's copy becomes ' ': the bodies and tents he saw on his
// visit are not remembered.
void ClearVisitMarks(MazeRecord& maze);

// castle.dat: ten 21-byte records, the names of levels 1 to 10.
inline constexpr std::size_t kLevelNameSize = 21;
using LevelName = PString<20>;
std::array<std::uint8_t, kLevelNameSize> EncodeLevelName(const LevelName& name);
LevelName DecodeLevelName(std::span<const std::uint8_t, kLevelNameSize> bytes);
// The names of levels 1 to 10, read in one opening of castle.dat in the directory
// `level_dir` (a DOS path ending in its separator); a missing file or record is a FileError.
std::array<Text, kLevelCount> ReadLevelNames(Files& files, const Text& level_dir);

}  // namespace morvek
