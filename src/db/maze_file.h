// Record access on open mazes.db and playmaze.db files, for the operations of the database
// that hold one opening (and its lock) across several records.
#pragma once

#include <cstdint>
#include <memory>

#include "db/maze_record.h"
#include "text/text.h"
#include "platform/files.h"

namespace morvek {

struct Game;

// Opens mazes.db or playmaze.db; a missing file, or one that is not whole records, is a
// FileError.
std::unique_ptr<RecordFile> OpenLevelMazeFile(Game& g);
// The mazes.db in `database_path` (a configured DOS path).
std::unique_ptr<RecordFile> OpenLevelMazeFile(Files& files, const Text& database_path);
std::unique_ptr<RecordFile> OpenPlayerMazeFile(Game& g);
MazeRecord ReadMazeAt(RecordFile& file, std::uint32_t n);
// n = 0 appends; returns the record number written.
std::uint16_t WriteMazeAt(RecordFile& file, const MazeRecord& rec, std::uint32_t n);
// The number of the first record of the block whose first record is named `owner`, or 0.
std::uint16_t FindMazeBlockIn(RecordFile& file, const Text& owner);
// Writes ten blank mazes named `owner` from record `first` on (0: appended); returns the
// number of the first record written.
std::uint16_t WriteBlankBlockAt(RecordFile& file, const Text& owner, std::uint32_t first);

}  // namespace morvek
