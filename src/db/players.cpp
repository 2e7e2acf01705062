// players.db: lookups, reads and writes of whole player records.
#include "db/players.h"

#include <array>
#include <memory>

#include "db/player_file.h"
#include "platform/files.h"

namespace morvek {
namespace {

NameLookup FindByName(const Database& db, const Text& name, bool match_character_name,
                      PlayerRecord& rec) {
  NameLookup lookup;
  // A record keeps its caller's name cut to the field, as it was assigned; a longer name is
  // looked for in that form, or its owner would never find his character again.
  Text user_name = name;
  user_name.Cut(decltype(PlayerRecord::UserName)::kCapacity);
  auto file = OpenPlayerFile(db);
  const std::uint32_t count = file->Count();
  for (RecordNo n = RecordNo::First(); n.In(count); ++n) {
    PlayerRecord candidate = ReadPlayerAt(*file, n);
    if (candidate.SlotFree != 0) continue;
    ++lookup.active;
    if (candidate.UserName == user_name ||
        (match_character_name && candidate.CharacterName == name)) {
      rec = candidate;
      lookup.found = n;
      return lookup;
    }
  }
  file.reset();
  db.Blank(rec);
  return lookup;
}

}  // namespace

std::unique_ptr<RecordFile> OpenPlayerFile(const Database& db) {
  const Text path = db.dir + "players.db";
  auto file = db.files.OpenRecords(path.view(), PlayerRecord::kSize, Files::Mode::kExisting);
  file->Count();  // a file that is not whole records is refused before any use
  return file;
}

PlayerRecord ReadPlayerAt(RecordFile& file, RecordNo n) {
  std::array<std::uint8_t, PlayerRecord::kSize> bytes{};
  ReadRecord(file, n, bytes);
  return DecodePlayer(bytes);
}

void WritePlayerAt(RecordFile& file, const PlayerRecord& rec, RecordNo n) {
  WriteRecord(file, n, EncodePlayer(rec));
}

RecordNo AppendPlayerTo(RecordFile& file, const PlayerRecord& rec) {
  return AppendRecord(file, EncodePlayer(rec));
}

NameLookup FindPlayerByName(const Database& db, const Text& name, PlayerRecord& rec) {
  return FindByName(db, name, true, rec);
}

NameLookup FindPlayerByUserName(const Database& db, const Text& name, PlayerRecord& rec) {
  return FindByName(db, name, false, rec);
}

void ReadPlayerRecord(const Database& db, RecordNo n, PlayerRecord& rec) {
  {
    auto file = OpenPlayerFile(db);
    if (n.In(file->Count())) {
      rec = ReadPlayerAt(*file, n);
      return;
    }
  }
  db.Blank(rec);
  rec.CharacterName = Text();
}

RecordNo AppendPlayerRecord(const Database& db, const PlayerRecord& rec) {
  auto file = OpenPlayerFile(db);
  const RecordNo written = AppendPlayerTo(*file, rec);
  file->Close();
  return written;
}

std::optional<RecordNo> FindFreePlayerSlot(RecordFile& file) {
  const std::uint32_t count = file.Count();
  for (RecordNo n = RecordNo::First(); n.In(count); ++n) {
    if (ReadPlayerAt(file, n).SlotFree != 0) return n;
  }
  return std::nullopt;
}

NewPlayerSlot WriteToFreePlayerSlot(const Database& db, const PlayerRecord& rec) {
  using Outcome = NewPlayerSlot::Outcome;
  auto file = OpenPlayerFile(db);
  file->LockWhole();
  // The same caller on another node may have made his character since this one looked him
  // up; a second record under his BBS name would never be found again.
  const std::uint32_t count = file->Count();
  bool name_taken = false;
  for (RecordNo n = RecordNo::First(); n.In(count); ++n) {
    const PlayerRecord existing = ReadPlayerAt(*file, n);
    if (existing.SlotFree != 0) continue;
    if (existing.UserName == rec.UserName) return {Outcome::kHasOne, std::nullopt};
    // The name check of character creation, made again under the lock: two callers who
    // chose the same name at once would otherwise both get it.
    if (existing.CharacterName == rec.CharacterName ||
        existing.UserName.text() == rec.CharacterName.text()) {
      name_taken = true;
    }
  }
  if (name_taken) return {Outcome::kNameTaken, std::nullopt};
  const std::optional<RecordNo> slot = FindFreePlayerSlot(*file);
  if (!slot && count >= kMaxPlayers) return {Outcome::kGameFull, std::nullopt};
  NewPlayerSlot result{Outcome::kWritten, slot};
  if (slot) {
    WritePlayerAt(*file, rec, *slot);
  } else {
    result.written = AppendPlayerTo(*file, rec);
  }
  file->Close();
  return result;
}

}  // namespace morvek
