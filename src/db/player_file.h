// Record access on an open players.db, for the operations of the database that hold one
// opening (and its lock) across several records.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "db/database.h"
#include "db/player_record.h"
#include "db/record_no.h"
#include "text/text.h"
#include "platform/files.h"

namespace morvek {

// Opens players.db; a missing file, or one that is not whole records, is a FileError.
std::unique_ptr<RecordFile> OpenPlayerFile(const Database& db);
PlayerRecord ReadPlayerAt(RecordFile& file, RecordNo n);
void WritePlayerAt(RecordFile& file, const PlayerRecord& rec, RecordNo n);
// Appends rec; the number of the record written.
RecordNo AppendPlayerTo(RecordFile& file, const PlayerRecord& rec);
// The first record with SlotFree set, or nullopt. A new character's write looks for it under
// the file's lock (WriteToFreePlayerSlot).
std::optional<RecordNo> FindFreePlayerSlot(RecordFile& file);

}  // namespace morvek
