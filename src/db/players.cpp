// players.db: lookups, reads and writes of whole player records.
#include "db/players.h"

#include <array>
#include <memory>

#include "db/player_file.h"
#include "platform/files.h"

namespace morvek {
namespace {

std::uint8_t FindByName(const Database& db, const Text& name, bool match_character_name,
                        PlayerRecord& rec, std::uint16_t& rec_no) {
  std::uint8_t active = 0;
  rec_no = 0;
  // A record keeps its caller's name cut to the field, as it was assigned; a longer name is
  // looked for in that form, or its owner would never find his character again.
  Text user_name = name;
  user_name.Cut(decltype(PlayerRecord::UserName)::kCapacity);
  auto file = OpenPlayerFile(db);
  const std::uint32_t count = file->Count();
  for (std::uint32_t n = 1; n <= count; ++n) {
    PlayerRecord candidate = ReadPlayerAt(*file, n);
    if (candidate.SlotFree != 0) continue;
    ++active;
    if (candidate.UserName == user_name ||
        (match_character_name && candidate.CharacterName == name)) {
      rec = candidate;
      rec_no = static_cast<std::uint16_t>(n);
      return active;
    }
  }
  file.reset();
  db.Blank(rec);
  return active;
}

}  // namespace

std::unique_ptr<RecordFile> OpenPlayerFile(const Database& db) {
  const Text path = db.dir + "players.db";
  auto file = db.files.OpenRecords(path.view(), PlayerRecord::kSize, Files::Mode::kExisting);
  file->Count();  // a file that is not whole records is refused before any use
  return file;
}

PlayerRecord ReadPlayerAt(RecordFile& file, std::uint32_t n) {
  std::array<std::uint8_t, PlayerRecord::kSize> bytes{};
  file.Read(n, bytes);
  return DecodePlayer(bytes);
}

std::uint16_t WritePlayerAt(RecordFile& file, const PlayerRecord& rec, std::uint32_t n) {
  const auto bytes = EncodePlayer(rec);
  return static_cast<std::uint16_t>(file.Write(n, bytes));
}

std::uint8_t FindPlayerByName(const Database& db, const Text& name, PlayerRecord& rec,
                              std::uint16_t& rec_no) {
  return FindByName(db, name, true, rec, rec_no);
}

std::uint8_t FindPlayerByUserName(const Database& db, const Text& name, PlayerRecord& rec,
                                  std::uint16_t& rec_no) {
  return FindByName(db, name, false, rec, rec_no);
}

void FindPlayerAtSquare(const Database& db, int x, int y, int level, PlayerRecord& rec,
                        std::uint16_t& rec_no) {
  rec_no = 0;
  {
    auto file = OpenPlayerFile(db);
    const std::uint32_t count = file->Count();
    for (std::uint32_t n = 1; n <= count; ++n) {
      PlayerRecord candidate = ReadPlayerAt(*file, n);
      if (candidate.SlotFree == 0 && candidate.MazeX == x && candidate.MazeY == y &&
          candidate.MazeLevel == level) {
        rec = candidate;
        rec_no = static_cast<std::uint16_t>(n);
        return;
      }
    }
  }
  db.Blank(rec);
}

void ReadPlayerRecord(const Database& db, std::int16_t n, PlayerRecord& rec) {
  {
    auto file = OpenPlayerFile(db);
    if (n >= 1 && static_cast<std::uint32_t>(n) <= file->Count()) {
      rec = ReadPlayerAt(*file, static_cast<std::uint32_t>(n));
      return;
    }
  }
  db.Blank(rec);
  rec.CharacterName = Text();
}

std::uint16_t WritePlayerRecord(const Database& db, const PlayerRecord& rec, std::int16_t n) {
  auto file = OpenPlayerFile(db);
  const std::uint16_t written = WritePlayerAt(*file, rec, static_cast<std::uint16_t>(n));
  file->Close();
  return written;
}

std::uint16_t FindFreePlayerSlot(const Database& db) {
  auto file = OpenPlayerFile(db);
  return FindFreeSlotIn(*file);
}

std::uint16_t FindFreeSlotIn(RecordFile& file) {
  const std::uint32_t count = file.Count();
  for (std::uint32_t n = 1; n <= count; ++n) {
    if (ReadPlayerAt(file, n).SlotFree != 0) return static_cast<std::uint16_t>(n);
  }
  return 0;
}

std::uint16_t WriteToFreePlayerSlot(const Database& db, const PlayerRecord& rec) {
  auto file = OpenPlayerFile(db);
  file->LockWhole();
  // The same caller on another node may have made his character since this one looked him
  // up; a second record under his BBS name would never be found again.
  const std::uint32_t count = file->Count();
  bool name_taken = false;
  for (std::uint32_t n = 1; n <= count; ++n) {
    const PlayerRecord existing = ReadPlayerAt(*file, n);
    if (existing.SlotFree != 0) continue;
    if (existing.UserName == rec.UserName) return 0;
    // The name check of character creation, made again under the lock: two callers who
    // chose the same name at once would otherwise both get it.
    if (existing.CharacterName == rec.CharacterName ||
        existing.UserName.text() == rec.CharacterName.text()) {
      name_taken = true;
    }
  }
  if (name_taken) return kNameTakenSlot;
  const std::uint16_t slot = FindFreeSlotIn(*file);
  if (slot == 0 && count >= kMaxPlayers) return kGameFullSlot;
  const std::uint16_t written = WritePlayerAt(*file, rec, slot);
  file->Close();
  return written;
}

}  // namespace morvek
