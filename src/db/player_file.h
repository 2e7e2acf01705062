// Record access on an open players.db, for the operations of the database that hold one
// opening (and its lock) across several records.
#pragma once

#include <cstdint>
#include <memory>

#include "db/player_record.h"
#include "platform/files.h"
#include "text/text.h"

namespace morvek {

struct Game;

Text PlayerFilePath(Game& g);
// Opens players.db; a missing file, or one that is not whole records, is a FileError.
std::unique_ptr<RecordFile> OpenPlayerFile(Game& g);
// The same for the players.db in `database_path` (a configured DOS path).
std::unique_ptr<RecordFile> OpenPlayerFile(Files& files, const Text& database_path);
PlayerRecord ReadPlayerAt(RecordFile& file, std::uint32_t n);
// n = 0 appends; returns the record number written.
std::uint16_t WritePlayerAt(RecordFile& file, const PlayerRecord& rec, std::uint32_t n);
// The first record with SlotFree set, or 0.
std::uint16_t FindFreeSlotIn(RecordFile& file);

}  // namespace morvek
