// MazeRecord: one 1820-byte level maze (mazes.db) or player's copy (playmaze.db).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "text/text.h"

namespace morvek {

struct MazeCell {
  static constexpr std::size_t kSize = 2;
  static constexpr std::size_t kWallOffset = 0;
  static constexpr std::size_t kContentOffset = 1;

  std::uint8_t Wall = 1;  // master maze: 1 solid, 0 open; player's copy: Seen
  std::uint8_t Content = ' ';
};

struct MazeRecord {
  static constexpr std::size_t kSize = 1820;
  static constexpr std::size_t kNameOffset = 0;
  static constexpr std::size_t kCellsOffset = 26;
  static constexpr int kWidth = 39;
  static constexpr int kHeight = 23;

  PString<25> Name;
  // Cells[x - 1][y - 1], x = 1..39, y = 1..23, stored column by column.
  std::array<std::array<MazeCell, kHeight>, kWidth> Cells{};

  // 1-based access; the caller keeps (x, y) inside the grid.
  MazeCell& At(int x, int y) { return Cells[x - 1][y - 1]; }
  const MazeCell& At(int x, int y) const { return Cells[x - 1][y - 1]; }
  // True when (x, y) lies on the grid.
  static constexpr bool OnGrid(int x, int y) {
    return x >= 1 && x <= kWidth && y >= 1 && y <= kHeight;
  }
};

std::array<std::uint8_t, MazeRecord::kSize> EncodeMaze(const MazeRecord& rec);
MazeRecord DecodeMaze(std::span<const std::uint8_t, MazeRecord::kSize> bytes);

}  // namespace morvek
