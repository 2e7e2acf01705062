/*
 * Converts a maze between its in-memory cell grid and the fixed byte image kept on disk, using one
 * offset function for both directions so that encoding and decoding cannot drift apart.
 */
#include "db/maze_record.h"

#include "db/record_codec.h"

namespace morvek {
namespace {

// Coordinates are 1-based and a column takes 46 bytes, so y moves by 2 and x by 46: (1, 1) is at
// 26, (2, 1) at 72 and (39, 23) at 1818, whose two bytes end at 1820.
constexpr std::size_t CellOffset(int x, int y) {
  return MazeRecord::kCellsOffset + (x - 1) * (2 * MazeRecord::kHeight) + (y - 1) * 2;
}

static_assert(CellOffset(MazeRecord::kWidth, MazeRecord::kHeight) + 2 == MazeRecord::kSize);

}  // namespace

std::array<std::uint8_t, MazeRecord::kSize> EncodeMaze(const MazeRecord& rec) {
  std::array<std::uint8_t, MazeRecord::kSize> bytes{};
  std::span<std::uint8_t> out(bytes);
  codec::PutString(out, MazeRecord::kNameOffset, rec.Name);
  for (int x = 1; x <= MazeRecord::kWidth; ++x) {
    for (int y = 1; y <= MazeRecord::kHeight; ++y) {
      const std::size_t at = CellOffset(x, y);
      out[at] = rec.At(x, y).Wall;
      out[at + 1] = rec.At(x, y).Content;
    }
  }
  return bytes;
}

MazeRecord DecodeMaze(std::span<const std::uint8_t, MazeRecord::kSize> bytes) {
  std::span<const std::uint8_t> in(bytes);
  MazeRecord rec;
  rec.Name = codec::GetString<25>(in, MazeRecord::kNameOffset);
  for (int x = 1; x <= MazeRecord::kWidth; ++x) {
    for (int y = 1; y <= MazeRecord::kHeight; ++y) {
      const std::size_t at = CellOffset(x, y);
      rec.At(x, y) = MazeCell{in[at], in[at + 1]};
    }
  }
  return rec;
}

}  // namespace morvek
