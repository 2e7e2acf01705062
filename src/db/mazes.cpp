// mazes.db and playmaze.db: the master mazes and the players' copies, and the caller's two
// mazes of his current level.
#include "db/mazes.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "db/blank_name.h"
#include "db/maze_file.h"
#include "db/players.h"
#include "session/game.h"

namespace morvek {
namespace {


std::unique_ptr<RecordFile> OpenMazeFile(Files& files, const Text& database_path,
                                         const char* name) {
  const Text path = database_path + Text::Bytes(name);
  auto file = files.OpenRecords(path.view(), MazeRecord::kSize, Files::Mode::kExisting);
  file->Count();  // a file that is not whole records is refused before any use
  return file;
}

// The caller's square in `maze`, or null when his record holds a square off the grid.
MazeCell* CallerSquare(Game& g, MazeRecord& maze) {
  const int x = g.CurrentPlayer.MazeX;
  const int y = g.CurrentPlayer.MazeY;
  return MazeRecord::OnGrid(x, y) ? &maze.At(x, y) : nullptr;
}

// A record read from a damaged players.db may place the character off the castle: a level
// outside 1-10 is taken as the nearest level, a square that is not a room as the store.
void KeepCallerInCastle(PlayerRecord& rec) {
  rec.MazeLevel = static_cast<std::uint8_t>(std::clamp<int>(rec.MazeLevel, 1, kLevelCount));
  if (!IsRoom(rec.MazeX, rec.MazeY)) {
    rec.MazeX = kStoreX;
    rec.MazeY = kStoreY;
  }
}

bool SameCell(const MazeCell& a, const MazeCell& b) {
  return a.Wall == b.Wall && a.Content == b.Content;
}

bool ValidLevel(int level) { return level >= 1 && level <= kLevelCount; }

// Record `level` of mazes.db holds the master maze of that level (1-10).
RecordNo LevelRecord(int level) { return RecordNo(static_cast<std::uint32_t>(level)); }

// `stored` with every square that this session changed (where LevelMaze differs from
// LevelMazeBase) taken from LevelMaze; true when that changes `stored`.
bool ApplySessionChanges(const Game& g, MazeRecord& stored) {
  bool changed = false;
  for (int x = 1; x <= MazeRecord::kWidth; ++x) {
    for (int y = 1; y <= MazeRecord::kHeight; ++y) {
      const MazeCell& mine = g.LevelMaze.At(x, y);
      if (SameCell(mine, g.LevelMazeBase.At(x, y)) || SameCell(mine, stored.At(x, y))) continue;
      stored.At(x, y) = mine;
      changed = true;
    }
  }
  return changed;
}

// The session's view of its level becomes `stored` with its own changes on top.
void TakeLevelMaze(Game& g, const MazeRecord& stored) {
  MazeRecord merged = stored;
  if (g.level_base_loaded) ApplySessionChanges(g, merged);
  g.LevelMaze = merged;
  g.LevelMazeBase = stored;
  g.level_base_loaded = true;
}

}  // namespace

void RefreshLevelMaze(Game& g) {
  const int level = g.CurrentPlayer.MazeLevel;
  // Without a maze read from the file there is no telling this session's squares apart.
  if (!ValidLevel(level) || !g.level_base_loaded) return;
  TakeLevelMaze(g, ReadLevelMaze(g, level));
}

void SaveLevelMaze(Game& g) {
  const int level = g.CurrentPlayer.MazeLevel;
  if (!ValidLevel(level)) return;
  auto file = OpenLevelMazeFile(g);
  if (!g.level_base_loaded) {
    WriteMazeAt(*file, g.LevelMaze, LevelRecord(level));
    file->Close();
    g.LevelMazeBase = g.LevelMaze;
    g.level_base_loaded = true;
    return;
  }
  // Read, merged and written under one lock: a square another node changed since this
  // session read the maze is kept as the file has it, unless this session changed it too.
  file->LockWhole();
  MazeRecord stored = ReadMazeAt(*file, LevelRecord(level));
  if (ApplySessionChanges(g, stored)) WriteMazeAt(*file, stored, LevelRecord(level));
  file->Close();
  g.LevelMaze = stored;
  g.LevelMazeBase = stored;
}

bool WriteCallerMaze(Game& g) {
  if (!g.PlayerMazeRecordNo) return true;
  const RecordNo copy = *g.PlayerMazeRecordNo;
  auto file = OpenPlayerMazeFile(g);
  file->LockWhole();
  // The block is the caller's only while its record still carries his name: a deleted
  // character's block is blank, or another's once a new character has taken it.
  if (!copy.In(file->Count()) || !(ReadMazeAt(*file, copy).Name == g.CurrentPlayer.UserName)) {
    g.character_gone = true;
    return false;
  }
  WriteMazeAt(*file, g.PlayerMaze, copy);
  file->Close();
  return true;
}

std::unique_ptr<RecordFile> OpenLevelMazeFile(Game& g) {
  return OpenLevelMazeFile(g.files(), g.config.DatabasePath.text());
}

std::unique_ptr<RecordFile> OpenLevelMazeFile(Files& files, const Text& database_path) {
  return OpenMazeFile(files, database_path, "mazes.db");
}

std::unique_ptr<RecordFile> OpenPlayerMazeFile(Game& g) {
  return OpenMazeFile(g.files(), g.config.DatabasePath.text(), "playmaze.db");
}

MazeRecord ReadMazeAt(RecordFile& file, RecordNo n) {
  std::array<std::uint8_t, MazeRecord::kSize> bytes{};
  ReadRecord(file, n, bytes);
  return DecodeMaze(bytes);
}

void WriteMazeAt(RecordFile& file, const MazeRecord& rec, RecordNo n) {
  WriteRecord(file, n, EncodeMaze(rec));
}

RecordNo AppendMazeTo(RecordFile& file, const MazeRecord& rec) {
  return AppendRecord(file, EncodeMaze(rec));
}

std::optional<RecordNo> FindMazeBlockIn(RecordFile& file, const Text& owner) {
  const std::uint32_t count = file.Count();
  // Only the first record of each block is looked at.
  for (RecordNo first = RecordNo::First(); first.In(count); first = first + kMazeBlockSize) {
    if (ReadMazeAt(file, first).Name == owner) return first;
  }
  return std::nullopt;
}

RecordNo WriteBlankBlockAt(RecordFile& file, const Text& owner, std::optional<RecordNo> first) {
  MazeRecord blank;
  ClearPlayerMaze(blank);
  blank.Name = owner;
  // The ten records go out in one write: a node killed on the way leaves the whole block or
  // nothing, never a part that would shift every block appended after it.
  const auto record = EncodeMaze(blank);
  std::vector<std::uint8_t> block;
  block.reserve(record.size() * kMazeBlockSize);
  for (int i = 0; i < kMazeBlockSize; ++i) block.insert(block.end(), record.begin(), record.end());
  if (!first) return AppendRecord(file, block);
  WriteRecord(file, *first, block);
  return *first;
}

MazeRecord ReadLevelMaze(Game& g, int level) {
  auto file = OpenLevelMazeFile(g);
  std::array<std::uint8_t, MazeRecord::kSize> bytes{};
  // Level L is record L; a level below 1 goes to the file as record 0, which it refuses as a
  // FileError like a record past the end.
  file->Read(static_cast<std::uint32_t>(std::max(level, 0)), bytes);
  return DecodeMaze(bytes);
}

void WriteLevelMaze(Game& g, const MazeRecord& rec, RecordNo n) {
  auto file = OpenLevelMazeFile(g);
  WriteMazeAt(*file, rec, n);
  file->Close();
}

RecordNo AppendLevelMaze(Game& g, const MazeRecord& rec) {
  auto file = OpenLevelMazeFile(g);
  const RecordNo written = AppendMazeTo(*file, rec);
  file->Close();
  return written;
}

std::optional<RecordNo> FindPlayerMaze(Game& g, int level, const Text& owner, MazeRecord& rec) {
  auto file = OpenPlayerMazeFile(g);
  const std::optional<RecordNo> first = FindMazeBlockIn(*file, owner);
  if (!first) return std::nullopt;
  // A block cut short by the end of the file is a FileError of the read.
  const RecordNo n = *first + static_cast<std::uint32_t>(std::max(level, 1) - 1);
  rec = ReadMazeAt(*file, n);
  return n;
}

std::optional<RecordNo> FindFreeMazeBlock(Game& g) {
  auto file = OpenPlayerMazeFile(g);
  const std::uint32_t count = file->Count();
  for (RecordNo n = RecordNo::First(); n.In(count); ++n) {
    if (IsBlankName(ReadMazeAt(*file, n).Name)) return n;
  }
  return std::nullopt;
}

void ClearPlayerMaze(MazeRecord& rec) {
  rec.Name = kBlankName;
  for (auto& column : rec.cells) column.fill(MazeCell{0, kEmpty});
}

void WritePlayerMaze(Game& g, const MazeRecord& rec, RecordNo n) {
  auto file = OpenPlayerMazeFile(g);
  WriteMazeAt(*file, rec, n);
  file->Close();
}

RecordNo AppendPlayerMaze(Game& g, const MazeRecord& rec) {
  auto file = OpenPlayerMazeFile(g);
  const RecordNo written = AppendMazeTo(*file, rec);
  file->Close();
  return written;
}

RecordNo WriteNewMazeBlock(Game& g, const Text& owner) {
  auto file = OpenPlayerMazeFile(g);
  file->LockWhole();
  // The same caller on another node may have given his character a block meanwhile; a
  // second one would never be found again.
  if (const std::optional<RecordNo> own = FindMazeBlockIn(*file, owner)) return *own;
  const std::uint32_t count = file->Count();
  std::optional<RecordNo> free_record;
  for (RecordNo n = RecordNo::First(); n.In(count) && !free_record; ++n) {
    if (IsBlankName(ReadMazeAt(*file, n).Name)) free_record = n;
  }
  const RecordNo written = WriteBlankBlockAt(*file, owner, free_record);
  file->Close();
  return written;
}

void LoadCallerMazes(Game& g) {
  ReleaseCharacterLock(g);
  g.character_elsewhere = false;
  g.character_gone = false;
  g.level_base_loaded = false;
  g.PlayerRecordNo = g.term.login.local_login
                         ? FindPlayerByName(g, g.term.login.UserName, g.CurrentPlayer)
                         : FindPlayerByUserName(g, g.term.login.UserName, g.CurrentPlayer);
  PlayerRecord& me = g.CurrentPlayer;
  if (IsBlankName(me.CharacterName)) return;
  KeepCallerInCastle(me);
  if (!g.PlayerRecordNo || !TakeCharacterLock(g, *g.PlayerRecordNo)) {
    // Played on another node right now: this node leaves him (and the world) alone.
    g.character_elsewhere = true;
    return;
  }
  // The record as it stands now that no other node can write it.
  {
    PlayerRecord fresh;
    ReadPlayerRecord(g, *g.PlayerRecordNo, fresh);
    if (fresh.SlotFree == 0 && fresh.UserName == me.UserName) {
      me = fresh;
      KeepCallerInCastle(me);
    }
  }
  TakeLevelMaze(g, ReadLevelMaze(g, me.MazeLevel));
  g.PlayerMazeRecordNo = FindPlayerMaze(g, me.MazeLevel, me.UserName, g.PlayerMaze);
  if (!g.PlayerMazeRecordNo) {
    // A character without a block would save a lone record that shifts every later block;
    // he gets a fresh block instead.
    WriteNewMazeBlock(g, me.UserName);
    g.PlayerMazeRecordNo = FindPlayerMaze(g, me.MazeLevel, me.UserName, g.PlayerMaze);
  }
  MazeCell& square = g.LevelMaze.At(me.MazeX, me.MazeY);
  if ((square.Content == kSleeper || square.Content == kTent) &&
      // Another character asleep there (one fined for leaving on this body) keeps it.
      !SleeperAtSquare(g, me.MazeX, me.MazeY, me.MazeLevel)) {
    square.Content = kEmpty;
    // He is awake from now on, for every node: nobody finds his body while he plays.
    SaveLevelMaze(g);
  }
  g.PlayerMaze.At(me.MazeX, me.MazeY).Wall = 1;
}

void ClearVisitMarks(Game& g) {
  for (auto& column : g.PlayerMaze.cells) {
    for (MazeCell& cell : column) {
      if (cell.Content == kSleeper || cell.Content == kTent) cell.Content = kEmpty;
    }
  }
}

bool SaveCallerState(Game& g) {
  if (g.character_elsewhere) return false;
  PlayerRecord& me = g.CurrentPlayer;
  if (g.character_gone || !WriteCallerRecord(g, me) || !WriteCallerMaze(g)) {
    // His character is gone: his own body is not laid down, but what he did to the level
    // (traps set and sprung, bodies cleared) stands.
    if (MazeCell* square = CallerSquare(g, g.LevelMaze); square != nullptr && g.level_base_loaded) {
      const MazeCell& before = g.LevelMazeBase.At(me.MazeX, me.MazeY);
      if ((square->Content == kSleeper || square->Content == kTent) &&
          before.Content != square->Content) {
        *square = before;
      }
    }
    SaveLevelMaze(g);
    return false;
  }
  SaveLevelMaze(g);
  return true;
}

void FallAsleep(Game& g) {
  ClearVisitMarks(g);
  RefreshLevelMaze(g);  // the square as other nodes have left it
  MazeCell* square = CallerSquare(g, g.LevelMaze);
  if (square != nullptr && square->Content == kEmpty) square->Content = kSleeper;
}

void ChangeLevel(Game& g, int new_level) {
  ClearVisitMarks(g);
  SaveCallerState(g);
  PlayerRecord& me = g.CurrentPlayer;
  me.MazeLevel = static_cast<std::uint8_t>(new_level);
  g.level_base_loaded = false;
  TakeLevelMaze(g, ReadLevelMaze(g, new_level));
  g.PlayerMazeRecordNo = FindPlayerMaze(g, new_level, me.UserName, g.PlayerMaze);
  me.MazeX = kStoreX;
  me.MazeY = kStoreY;
  g.PlayerMaze.At(kStoreX, kStoreY).Wall = 1;
}

}  // namespace morvek
