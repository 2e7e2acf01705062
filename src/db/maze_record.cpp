#include "db/maze_record.h"

#include "db/record_codec.h"

namespace morvek {

constexpr auto FieldsOf(std::type_identity<MazeCell>) {
  using codec::Field;
  return codec::Table{
      Field{MazeCell::kWallOffset, &MazeCell::Wall},
      Field{MazeCell::kContentOffset, &MazeCell::Content},
  };
}

// The cells column by column: cell (x, y) at kCellsOffset + (x - 1) x 46 + (y - 1) x 2.
constexpr auto FieldsOf(std::type_identity<MazeRecord>) {
  using codec::Field;
  return codec::Table{
      Field{MazeRecord::kNameOffset, &MazeRecord::Name},
      Field{MazeRecord::kCellsOffset, &MazeRecord::Cells},
  };
}

std::array<std::uint8_t, MazeRecord::kSize> EncodeMaze(const MazeRecord& rec) {
  return codec::Encode(rec);
}

MazeRecord DecodeMaze(std::span<const std::uint8_t, MazeRecord::kSize> bytes) {
  return codec::Decode<MazeRecord>(bytes);
}

}  // namespace morvek
