// mazes.db and playmaze.db: the master mazes and the players' copies.
#include "db/mazes.h"

#include <algorithm>
#include <array>
#include <vector>

#include "db/blank_name.h"
#include "db/maze_file.h"

namespace morvek {
namespace {

std::unique_ptr<RecordFile> OpenMazeFile(const Database& db, const char* name) {
  const Text path = db.dir + Text::Bytes(name);
  auto file = db.files.OpenRecords(path.view(), MazeRecord::kSize, Files::Mode::kExisting);
  file->Count();  // a file that is not whole records is refused before any use
  return file;
}

bool SameCell(const MazeCell& a, const MazeCell& b) {
  return a.Wall == b.Wall && a.Content == b.Content;
}

}  // namespace

bool ApplyMazeChanges(const MazeRecord& mine, const MazeRecord& base, MazeRecord& stored) {
  bool changed = false;
  for (int x = 1; x <= MazeRecord::kWidth; ++x) {
    for (int y = 1; y <= MazeRecord::kHeight; ++y) {
      const MazeCell& cell = mine.At(x, y);
      if (SameCell(cell, base.At(x, y)) || SameCell(cell, stored.At(x, y))) continue;
      stored.At(x, y) = cell;
      changed = true;
    }
  }
  return changed;
}

MazeRecord WriteLevelChanges(const Database& db, int level, const MazeRecord& mine,
                             const MazeRecord& base) {
  auto file = OpenLevelMazeFile(db);
  file->LockWhole();
  MazeRecord stored = ReadMazeAt(*file, static_cast<std::uint32_t>(level));
  if (ApplyMazeChanges(mine, base, stored)) {
    WriteMazeAt(*file, stored, static_cast<std::uint32_t>(level));
  }
  file->Close();
  return stored;
}

bool WriteOwnedMaze(const Database& db, const MazeRecord& rec, std::uint16_t n, const Text& owner) {
  auto file = OpenPlayerMazeFile(db);
  file->LockWhole();
  if (n > file->Count() || !(ReadMazeAt(*file, n).Name == owner)) return false;
  WriteMazeAt(*file, rec, n);
  file->Close();
  return true;
}

std::unique_ptr<RecordFile> OpenLevelMazeFile(const Database& db) {
  return OpenMazeFile(db, "mazes.db");
}

std::unique_ptr<RecordFile> OpenPlayerMazeFile(const Database& db) {
  return OpenMazeFile(db, "playmaze.db");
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

MazeRecord ReadLevelMaze(const Database& db, int level) {
  auto file = OpenLevelMazeFile(db);
  return ReadMazeAt(*file, static_cast<std::uint32_t>(std::max(level, 0)));
}

std::uint16_t WriteLevelMaze(const Database& db, const MazeRecord& rec, std::uint16_t n) {
  auto file = OpenLevelMazeFile(db);
  const std::uint16_t written = WriteMazeAt(*file, rec, n);
  file->Close();
  return written;
}

std::uint16_t FindPlayerMaze(const Database& db, int level, const Text& owner, MazeRecord& rec) {
  auto file = OpenPlayerMazeFile(db);
  const std::uint16_t first = FindMazeBlockIn(*file, owner);
  if (first == 0) return 0;
  // A block cut short by the end of the file is a FileError of the read.
  const auto n = static_cast<std::uint16_t>(first + std::max(level, 1) - 1);
  rec = ReadMazeAt(*file, n);
  return n;
}

std::uint16_t FindFreeMazeBlock(const Database& db) {
  auto file = OpenPlayerMazeFile(db);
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

std::uint16_t WritePlayerMaze(const Database& db, const MazeRecord& rec, std::uint16_t n) {
  auto file = OpenPlayerMazeFile(db);
  const std::uint16_t written = WriteMazeAt(*file, rec, n);
  file->Close();
  return written;
}

std::uint16_t WriteNewMazeBlock(const Database& db, const Text& owner) {
  auto file = OpenPlayerMazeFile(db);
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

void ClearVisitMarks(MazeRecord& maze) {
  for (auto& column : maze.cells) {
    for (MazeCell& cell : column) {
      if (cell.Content == kSleeper || cell.Content == kTent) cell.Content = kEmpty;
    }
  }
}

}  // namespace morvek
