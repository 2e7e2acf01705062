// mazes.db and playmaze.db: the master mazes and the players' copies, and the caller's two
// mazes of his current level.
#include "db/mazes.h"

#include <algorithm>
#include <array>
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
    WriteMazeAt(*file, g.LevelMaze, static_cast<std::uint32_t>(level));
    file->Close();
    g.LevelMazeBase = g.LevelMaze;
    g.level_base_loaded = true;
    return;
  }
  // Read, merged and written under one lock: a square another node changed since this
  // session read the maze is kept as the file has it, unless this session changed it too.
  file->LockWhole();
  MazeRecord stored = ReadMazeAt(*file, static_cast<std::uint32_t>(level));
  if (ApplySessionChanges(g, stored)) WriteMazeAt(*file, stored, static_cast<std::uint32_t>(level));
  file->Close();
  g.LevelMaze = stored;
  g.LevelMazeBase = stored;
}

bool WriteCallerMaze(Game& g) {
  if (g.PlayerMazeRecordNo == 0) return true;
  auto file = OpenPlayerMazeFile(g);
  file->LockWhole();
  // The block is the caller's only while its record still carries his name: a deleted
  // character's block is blank, or another's once a new character has taken it.
  if (g.PlayerMazeRecordNo > file->Count() ||
      !(ReadMazeAt(*file, g.PlayerMazeRecordNo).Name == g.CurrentPlayer.UserName)) {
    g.character_gone = true;
    return false;
  }
  WriteMazeAt(*file, g.PlayerMaze, g.PlayerMazeRecordNo);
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

MazeRecord ReadMazeAt(RecordFile& file, std::uint32_t n) {
  std::array<std::uint8_t, MazeRecord::kSize> bytes{};
  file.Read(n, bytes);
  return DecodeMaze(bytes);
}

std::uint16_t WriteMazeAt(RecordFile& file, const MazeRecord& rec, std::uint32_t n) {
  const auto bytes = EncodeMaze(rec);
  return static_cast<std::uint16_t>(file.Write(n, bytes));
}

std::uint16_t FindMazeBlockIn(RecordFile& file, const Text& owner) {
  const std::uint32_t count = file.Count();
  // Only the first record of each block is looked at.
  for (std::uint32_t first = 1; first <= count; first += kMazeBlockSize) {
    if (ReadMazeAt(file, first).Name == owner) return static_cast<std::uint16_t>(first);
  }
  return 0;
}

std::uint16_t WriteBlankBlockAt(RecordFile& file, const Text& owner, std::uint32_t first) {
  MazeRecord blank;
  ClearPlayerMaze(blank);
  blank.Name = owner;
  // The ten records go out in one write: a node killed on the way leaves the whole block or
  // nothing, never a part that would shift every block appended after it.
  const auto record = EncodeMaze(blank);
  std::vector<std::uint8_t> block;
  block.reserve(record.size() * kMazeBlockSize);
  for (int i = 0; i < kMazeBlockSize; ++i) block.insert(block.end(), record.begin(), record.end());
  return static_cast<std::uint16_t>(file.Write(first, block));
}

MazeRecord ReadLevelMaze(Game& g, int level) {
  auto file = OpenLevelMazeFile(g);
  return ReadMazeAt(*file, static_cast<std::uint32_t>(std::max(level, 0)));
}

std::uint16_t WriteLevelMaze(Game& g, const MazeRecord& rec, std::uint16_t n) {
  auto file = OpenLevelMazeFile(g);
  const std::uint16_t written = WriteMazeAt(*file, rec, n);
  file->Close();
  return written;
}

std::uint16_t FindPlayerMaze(Game& g, int level, const Text& owner, MazeRecord& rec) {
  auto file = OpenPlayerMazeFile(g);
  const std::uint16_t first = FindMazeBlockIn(*file, owner);
  if (first == 0) return 0;
  // A block cut short by the end of the file is a FileError of the read.
  const auto n = static_cast<std::uint16_t>(first + std::max(level, 1) - 1);
  rec = ReadMazeAt(*file, n);
  return n;
}

std::uint16_t FindFreeMazeBlock(Game& g) {
  auto file = OpenPlayerMazeFile(g);
  const std::uint32_t count = file->Count();
  for (std::uint32_t n = 1; n <= count; ++n) {
    if (IsBlankName(ReadMazeAt(*file, n).Name)) return static_cast<std::uint16_t>(n);
  }
  return 0;
}

void ClearPlayerMaze(MazeRecord& rec) {
  rec.Name = kBlankName;
  for (auto& column : rec.cells) column.fill(MazeCell{0, kEmpty});
}

std::uint16_t WritePlayerMaze(Game& g, const MazeRecord& rec, std::uint16_t n) {
  auto file = OpenPlayerMazeFile(g);
  const std::uint16_t written = WriteMazeAt(*file, rec, n);
  file->Close();
  return written;
}

std::uint16_t WriteNewMazeBlock(Game& g, const Text& owner) {
  auto file = OpenPlayerMazeFile(g);
  file->LockWhole();
  // The same caller on another node may have given his character a block meanwhile; a
  // second one would never be found again.
  if (const std::uint16_t own = FindMazeBlockIn(*file, owner); own != 0) return own;
  const std::uint32_t count = file->Count();
  std::uint32_t free_record = 0;
  for (std::uint32_t n = 1; n <= count && free_record == 0; ++n) {
    if (IsBlankName(ReadMazeAt(*file, n).Name)) free_record = n;
  }
  const std::uint16_t written = WriteBlankBlockAt(*file, owner, free_record);
  file->Close();
  return written;
}

void LoadCallerMazes(Game& g) {
  ReleaseCharacterLock(g);
  g.character_elsewhere = false;
  g.character_gone = false;
  g.level_base_loaded = false;
  if (g.term.login.local_login) {
    FindPlayerByName(g, g.term.login.UserName, g.CurrentPlayer, g.PlayerRecordNo);
  } else {
    FindPlayerByUserName(g, g.term.login.UserName, g.CurrentPlayer, g.PlayerRecordNo);
  }
  PlayerRecord& me = g.CurrentPlayer;
  if (IsBlankName(me.CharacterName)) return;
  KeepCallerInCastle(me);
  if (!TakeCharacterLock(g, g.PlayerRecordNo)) {
    // Played on another node right now: this node leaves him (and the world) alone.
    g.character_elsewhere = true;
    return;
  }
  // The record as it stands now that no other node can write it.
  {
    PlayerRecord fresh;
    ReadPlayerRecord(g, static_cast<std::int16_t>(g.PlayerRecordNo), fresh);
    if (fresh.SlotFree == 0 && fresh.UserName == me.UserName) {
      me = fresh;
      KeepCallerInCastle(me);
    }
  }
  TakeLevelMaze(g, ReadLevelMaze(g, me.MazeLevel));
  g.PlayerMazeRecordNo = FindPlayerMaze(g, me.MazeLevel, me.UserName, g.PlayerMaze);
  if (g.PlayerMazeRecordNo == 0) {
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
