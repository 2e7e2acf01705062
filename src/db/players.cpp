// players.db: lookups, reads and writes of whole player records.
#include "db/players.h"

#include <array>
#include <memory>

#include "db/blank_name.h"
#include "db/player_file.h"
#include "door/helpers.h"
#include "platform/files.h"
#include "session/game.h"

namespace morvek {
namespace {

void FindByName(Game& g, const Text& name, bool match_character_name, PlayerRecord& rec,
                std::uint16_t& rec_no) {
  g.ActivePlayerCount = 0;
  rec_no = 0;
  // A record keeps its caller's name cut to the field, as it was assigned; a longer name is
  // looked for in that form, or its owner would never find his character again.
  Text user_name = name;
  user_name.Cut(decltype(PlayerRecord::UserName)::kCapacity);
  auto file = OpenPlayerFile(g);
  const std::uint32_t count = file->Count();
  for (std::uint32_t n = 1; n <= count; ++n) {
    PlayerRecord candidate = ReadPlayerAt(*file, n);
    if (candidate.SlotFree != 0) continue;
    ++g.ActivePlayerCount;
    if (candidate.UserName == user_name ||
        (match_character_name && candidate.CharacterName == name)) {
      rec = candidate;
      rec_no = static_cast<std::uint16_t>(n);
      return;
    }
  }
  file.reset();
  InitPlayerRecord(g, rec);
}

}  // namespace

Text PlayerFilePath(Game& g) { return g.config.DatabasePath.text() + "players.db"; }

std::unique_ptr<RecordFile> OpenPlayerFile(Game& g) {
  return OpenPlayerFile(g.files(), g.config.DatabasePath.text());
}

std::unique_ptr<RecordFile> OpenPlayerFile(Files& files, const Text& database_path) {
  const Text path = database_path + "players.db";
  auto file = files.OpenRecords(path.view(), PlayerRecord::kSize, Files::Mode::kExisting);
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

void InitPlayerRecord(Game& g, PlayerRecord& rec) {
  const std::uint8_t find_percent = rec.FindPercent;
  rec = PlayerRecord{};
  rec.FindPercent = find_percent;
  rec.SlotFree = 0;
  rec.UserName = g.term.login.UserName;
  rec.CharacterName = kBlankName;
  rec.Alive = 1;
  rec.LastDatePlayed = DateText(g.term);
  rec.LastTimePlayed = TimeText(g.term);
  rec.CharacterClass = 'W';
  rec.CharacterLevel = 1;
  rec.MazeLevel = 1;
  rec.MazeX = 38;
  rec.MazeY = 10;
  rec.Experience = 1;
  rec.Cash = g.config.StartingCash;
  rec.MovesLeft = g.config.MovesPerDay;
  rec.AttackPhrase1 = g.config.AttackPhrase1.text();
  rec.AttackPhrase2 = g.config.AttackPhrase2.text();
  rec.AttackPhrase3 = g.config.AttackPhrase3.text();
}

void FindPlayerByName(Game& g, const Text& name, PlayerRecord& rec, std::uint16_t& rec_no) {
  FindByName(g, name, true, rec, rec_no);
}

void FindPlayerByUserName(Game& g, const Text& name, PlayerRecord& rec, std::uint16_t& rec_no) {
  FindByName(g, name, false, rec, rec_no);
}

void FindPlayerAtSquare(Game& g, int x, int y, int level, PlayerRecord& rec,
                        std::uint16_t& rec_no) {
  rec_no = 0;
  {
    auto file = OpenPlayerFile(g);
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
  InitPlayerRecord(g, rec);
}

void ReadPlayerRecord(Game& g, std::int16_t n, PlayerRecord& rec) {
  {
    auto file = OpenPlayerFile(g);
    if (n >= 1 && static_cast<std::uint32_t>(n) <= file->Count()) {
      rec = ReadPlayerAt(*file, static_cast<std::uint32_t>(n));
      return;
    }
  }
  InitPlayerRecord(g, rec);
  rec.CharacterName = Text();
}

std::uint16_t WritePlayerRecord(Game& g, const PlayerRecord& rec, std::int16_t n) {
  auto file = OpenPlayerFile(g);
  const std::uint16_t written = WritePlayerAt(*file, rec, static_cast<std::uint16_t>(n));
  file->Close();
  return written;
}

std::uint16_t FindFreePlayerSlot(Game& g) {
  auto file = OpenPlayerFile(g);
  return FindFreeSlotIn(*file);
}

std::uint16_t FindFreeSlotIn(RecordFile& file) {
  const std::uint32_t count = file.Count();
  for (std::uint32_t n = 1; n <= count; ++n) {
    if (ReadPlayerAt(file, n).SlotFree != 0) return static_cast<std::uint16_t>(n);
  }
  return 0;
}

std::uint16_t WriteToFreePlayerSlot(Game& g, const PlayerRecord& rec) {
  auto file = OpenPlayerFile(g);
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
