// Record access on an open players.db, for the operations of the database that hold one
// opening (and its lock) across several records.
#pragma once

#include <cstdint>
#include <memory>

#include "db/database.h"
#include "db/player_record.h"
#include "text/text.h"
#include "platform/files.h"

namespace morvek {

// Opens players.db; a missing file, or one that is not whole records, is a FileError.
std::unique_ptr<RecordFile> OpenPlayerFile(const Database& db);
PlayerRecord ReadPlayerAt(RecordFile& file, std::uint32_t n);
// n = 0 appends; returns the record number written.
std::uint16_t WritePlayerAt(RecordFile& file, const PlayerRecord& rec, std::uint32_t n);
// The first record with SlotFree set, or 0.
std::uint16_t FindFreeSlotIn(RecordFile& file);

}  // namespace morvek
