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

std::optional<RecordNo> FindByName(Game& g, const Text& name, bool match_character_name,
                                   PlayerRecord& rec) {
  g.ActivePlayerCount = 0;
  // A record keeps its caller's name cut to the field, as it was assigned; a longer name is
  // looked for in that form, or its owner would never find his character again.
  Text user_name = name;
  user_name.Cut(decltype(PlayerRecord::UserName)::kCapacity);
  auto file = OpenPlayerFile(g);
  const std::uint32_t count = file->Count();
  for (RecordNo n = RecordNo::First(); n.In(count); ++n) {
    PlayerRecord candidate = ReadPlayerAt(*file, n);
    if (candidate.SlotFree != 0) continue;
    ++g.ActivePlayerCount;
    if (candidate.UserName == user_name ||
        (match_character_name && candidate.CharacterName == name)) {
      rec = candidate;
      return n;
    }
  }
  file.reset();
  InitPlayerRecord(g, rec);
  return std::nullopt;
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

std::optional<RecordNo> FindPlayerByName(Game& g, const Text& name, PlayerRecord& rec) {
  return FindByName(g, name, true, rec);
}

std::optional<RecordNo> FindPlayerByUserName(Game& g, const Text& name, PlayerRecord& rec) {
  return FindByName(g, name, false, rec);
}

std::optional<RecordNo> FindPlayerAtSquare(Game& g, int x, int y, int level, PlayerRecord& rec) {
  {
    auto file = OpenPlayerFile(g);
    const std::uint32_t count = file->Count();
    for (RecordNo n = RecordNo::First(); n.In(count); ++n) {
      PlayerRecord candidate = ReadPlayerAt(*file, n);
      if (candidate.SlotFree == 0 && candidate.MazeX == x && candidate.MazeY == y &&
          candidate.MazeLevel == level) {
        rec = candidate;
        return n;
      }
    }
  }
  InitPlayerRecord(g, rec);
  return std::nullopt;
}

void ReadPlayerRecord(Game& g, RecordNo n, PlayerRecord& rec) {
  {
    auto file = OpenPlayerFile(g);
    if (n.In(file->Count())) {
      rec = ReadPlayerAt(*file, n);
      return;
    }
  }
  InitPlayerRecord(g, rec);
  rec.CharacterName = Text();
}

void WritePlayerRecord(Game& g, const PlayerRecord& rec, RecordNo n) {
  auto file = OpenPlayerFile(g);
  WritePlayerAt(*file, rec, n);
  file->Close();
}

RecordNo AppendPlayerRecord(Game& g, const PlayerRecord& rec) {
  auto file = OpenPlayerFile(g);
  const RecordNo written = AppendPlayerTo(*file, rec);
  file->Close();
  return written;
}

std::optional<RecordNo> FindFreePlayerSlot(Game& g) {
  auto file = OpenPlayerFile(g);
  return FindFreeSlotIn(*file);
}

std::optional<RecordNo> FindFreeSlotIn(RecordFile& file) {
  const std::uint32_t count = file.Count();
  for (RecordNo n = RecordNo::First(); n.In(count); ++n) {
    if (ReadPlayerAt(file, n).SlotFree != 0) return n;
  }
  return std::nullopt;
}

NewPlayerSlot WriteToFreePlayerSlot(Game& g, const PlayerRecord& rec) {
  using Outcome = NewPlayerSlot::Outcome;
  auto file = OpenPlayerFile(g);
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
  const std::optional<RecordNo> slot = FindFreeSlotIn(*file);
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
