// Record access on an open players.db, for the operations of the database that hold one
// opening (and its lock) across several records.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "db/player_record.h"
#include "db/record_no.h"
#include "platform/files.h"
#include "text/text.h"

namespace morvek {

struct Game;

Text PlayerFilePath(Game& g);
// Opens players.db; a missing file, or one that is not whole records, is a FileError.
std::unique_ptr<RecordFile> OpenPlayerFile(Game& g);
// The same for the players.db in `database_path` (a configured DOS path).
std::unique_ptr<RecordFile> OpenPlayerFile(Files& files, const Text& database_path);
PlayerRecord ReadPlayerAt(RecordFile& file, RecordNo n);
void WritePlayerAt(RecordFile& file, const PlayerRecord& rec, RecordNo n);
// Appends rec; the number of the record written.
RecordNo AppendPlayerTo(RecordFile& file, const PlayerRecord& rec);
// The first record with SlotFree set, or nullopt.
std::optional<RecordNo> FindFreeSlotIn(RecordFile& file);

}  // namespace morvek
