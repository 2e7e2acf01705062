// mazes.db and playmaze.db: the master mazes and the players' copies.
#include "db/mazes.h"

#include <algorithm>
#include <array>
#include <optional>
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
  MazeRecord stored = ReadMazeAt(*file, LevelRecord(level));
  if (ApplyMazeChanges(mine, base, stored)) WriteMazeAt(*file, stored, LevelRecord(level));
  file->Close();
  return stored;
}

bool WritePlayerMaze(const Database& db, const MazeRecord& rec, RecordNo n, const Text& owner) {
  auto file = OpenPlayerMazeFile(db);
  file->LockWhole();
  if (!n.In(file->Count()) || !(ReadMazeAt(*file, n).Name == owner)) return false;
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

MazeRecord ReadLevelMaze(const Database& db, int level) {
  auto file = OpenLevelMazeFile(db);
  std::array<std::uint8_t, MazeRecord::kSize> bytes{};
  // Level L is record L; a level below 1 goes to the file as record 0, which it refuses as a
  // FileError like a record past the end.
  file->Read(static_cast<std::uint32_t>(std::max(level, 0)), bytes);
  return DecodeMaze(bytes);
}

MazeRecord LevelMazeReader::Read(const Database& db, int level) {
  const Text path = db.dir + Text::Bytes("mazes.db");
  if (file_ && (files_ != &db.files || !(path_ == path) || file_->Replaced())) Close();
  if (!file_) {
    file_ = OpenLevelMazeFile(db);
    files_ = &db.files;
    path_ = path;
  }
  std::array<std::uint8_t, MazeRecord::kSize> bytes{};
  try {
    file_->Read(static_cast<std::uint32_t>(std::max(level, 0)), bytes);
  } catch (const FileError&) {
    Close();  // the next read starts from a fresh open
    throw;
  }
  return DecodeMaze(bytes);
}

void LevelMazeReader::Close() {
  file_.reset();
  files_ = nullptr;
  path_ = {};
}

void WriteLevelMaze(const Database& db, const MazeRecord& rec, RecordNo n) {
  auto file = OpenLevelMazeFile(db);
  WriteMazeAt(*file, rec, n);
  file->Close();
}

std::optional<RecordNo> FindPlayerMaze(const Database& db, int level, const Text& owner,
                                       MazeRecord& rec) {
  auto file = OpenPlayerMazeFile(db);
  const std::optional<RecordNo> first = FindMazeBlockIn(*file, owner);
  if (!first) return std::nullopt;
  // A block cut short by the end of the file is a FileError of the read.
  const RecordNo n = *first + static_cast<std::uint32_t>(std::max(level, 1) - 1);
  rec = ReadMazeAt(*file, n);
  return n;
}

std::optional<RecordNo> FindFreeMazeBlock(RecordFile& file) {
  const std::uint32_t count = file.Count();
  for (RecordNo n = RecordNo::First(); n.In(count); ++n) {
    if (IsBlankName(ReadMazeAt(file, n).Name)) return n;
  }
  return std::nullopt;
}

void ClearPlayerMaze(MazeRecord& rec) {
  rec.Name = kBlankName;
  for (auto& column : rec.Cells) column.fill(MazeCell{0, kEmpty});
}

RecordNo WriteNewMazeBlock(const Database& db, const Text& owner) {
  auto file = OpenPlayerMazeFile(db);
  file->LockWhole();
  // The same caller on another node may have given his character a block meanwhile; a
  // second one would never be found again.
  if (const std::optional<RecordNo> own = FindMazeBlockIn(*file, owner)) return *own;
  const RecordNo written = WriteBlankBlockAt(*file, owner, FindFreeMazeBlock(*file));
  file->Close();
  return written;
}

void ClearVisitMarks(MazeRecord& maze) {
  for (auto& column : maze.Cells) {
    for (MazeCell& cell : column) {
      if (cell.Content == kSleeper || cell.Content == kTent) cell.Content = kEmpty;
    }
  }
}

}  // namespace morvek
