// Record access on open mazes.db and playmaze.db files, for the operations of the database
// that hold one opening (and its lock) across several records.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "db/database.h"
#include "db/maze_record.h"
#include "db/record_no.h"
#include "text/text.h"
#include "platform/files.h"

namespace morvek {

// Opens mazes.db or playmaze.db; a missing file, or one that is not whole records, is a
// FileError.
std::unique_ptr<RecordFile> OpenLevelMazeFile(const Database& db);
std::unique_ptr<RecordFile> OpenPlayerMazeFile(const Database& db);
MazeRecord ReadMazeAt(RecordFile& file, RecordNo n);
void WriteMazeAt(RecordFile& file, const MazeRecord& rec, RecordNo n);
// Appends rec; the number of the record written.
RecordNo AppendMazeTo(RecordFile& file, const MazeRecord& rec);
// The number of the first record of the block whose first record is named `owner`, or
// nullopt.
std::optional<RecordNo> FindMazeBlockIn(RecordFile& file, const Text& owner);
// The number of the first record named "BLANK", or nullopt: blocks are written whole, so it
// is the first of a free block. A new character's block looks for it under the file's lock
// (WriteNewMazeBlock).
std::optional<RecordNo> FindFreeMazeBlock(RecordFile& file);
// Writes ten blank mazes named `owner` from record `first` on, or appended without one;
// returns the number of the first record written.
RecordNo WriteBlankBlockAt(RecordFile& file, const Text& owner, std::optional<RecordNo> first);

}  // namespace morvek
