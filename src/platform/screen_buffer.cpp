/*
 * Models a text screen as a grid of cells with a window, a cursor and current colours. Window
 * edges are absolute and the cursor is relative to the window, both 1-based, so each write
 * converts them to array indexes. SetWindow and GotoXY refuse positions out of range, which is
 * what lets PutByte index the grid without checks of its own. A change to cells or cursor raises
 * the version, which viewers compare to decide on a redraw.
 */
#include "platform/screen_buffer.h"

namespace morvek {

namespace {

constexpr std::uint8_t kBell = 7;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;

}  // namespace

ScreenBuffer::ScreenBuffer() {
  for (auto& row : cells_) row.fill(Cell{});
}

// Foreground 0x8E (yellow, blinking) on background 1 packs to 0x9E.
std::uint8_t ScreenBuffer::Attr() const {
  return static_cast<std::uint8_t>((fg_ & 0x8F) | ((bg_ & 0x07) << 4));
}

void ScreenBuffer::SetForeground(int fg) { fg_ = fg & 0x8F; }

void ScreenBuffer::SetBackground(int bg) { bg_ = bg & 0x07; }

// Rows are copied from the top down, so each is read before it is overwritten; a one-row window is
// just blanked. The version is left to PutByte, the caller.
void ScreenBuffer::ScrollUp() {
  for (int row = top_; row < bottom_; ++row) {
    for (int col = left_; col <= right_; ++col) {
      cells_[row - 1][col - 1] = cells_[row][col - 1];
    }
  }
  const Cell blank{' ', Attr()};
  for (int col = left_; col <= right_; ++col) cells_[bottom_ - 1][col - 1] = blank;
}

void ScreenBuffer::PutByte(std::uint8_t b) {
  const int width = right_ - left_ + 1;
  const int height = bottom_ - top_ + 1;
  switch (b) {
    case kBell:
      // Returns instead of breaking, so the version stays as it was.
      return;
    case kCarriageReturn:
      cur_col_ = 1;
      break;
    case kBackspace:
      if (cur_col_ > 1) --cur_col_;
      break;
    case kLineFeed:
      if (cur_row_ < height) {
        ++cur_row_;
      } else {
        ScrollUp();
      }
      break;
    default:
      // Two 1-based numbers are added, hence the 2: window top 5 and cursor row 1 give index 4.
      cells_[top_ + cur_row_ - 2][left_ + cur_col_ - 2] = Cell{b, Attr()};
      if (cur_col_ < width) {
        ++cur_col_;
      } else {
        cur_col_ = 1;
        if (cur_row_ < height) {
          ++cur_row_;
        } else {
          ScrollUp();
        }
      }
      break;
  }
  ++version_;
}

void ScreenBuffer::ClearWindow() {
  const Cell blank{' ', Attr()};
  for (int row = top_; row <= bottom_; ++row) {
    for (int col = left_; col <= right_; ++col) cells_[row - 1][col - 1] = blank;
  }
  cur_col_ = 1;
  cur_row_ = 1;
  ++version_;
}

void ScreenBuffer::SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kColumns || bottom > kRows || left > right ||
      top > bottom) {
    return;
  }
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  cur_col_ = 1;
  cur_row_ = 1;
  ++version_;
}

void ScreenBuffer::GotoXY(int col, int row) {
  if (col < 1 || row < 1 || col > right_ - left_ + 1 || row > bottom_ - top_ + 1) return;
  cur_col_ = col;
  cur_row_ = row;
  ++version_;
}

void ScreenBuffer::DeleteRow(int row) {
  const int height = bottom_ - top_ + 1;
  if (row < 1 || row > height) return;
  // `r` is the absolute row being replaced, and index `r` is the row below it. With top 3 and row
  // 2, `r` starts at 4; for the bottom row the loop is skipped and only the blanking remains.
  for (int r = top_ + row - 1; r < bottom_; ++r) {
    for (int col = left_; col <= right_; ++col) cells_[r - 1][col - 1] = cells_[r][col - 1];
  }
  const Cell blank{' ', Attr()};
  for (int col = left_; col <= right_; ++col) cells_[bottom_ - 1][col - 1] = blank;
  ++version_;
}

void ScreenBuffer::PutCell(int col, int row, Cell cell) {
  if (col < 1 || row < 1 || col > kColumns || row > kRows) return;
  cells_[row - 1][col - 1] = cell;
  ++version_;
}

// `row` must be 1 to kRows, as it is not checked here.
std::array<std::uint8_t, ScreenBuffer::kColumns> ScreenBuffer::RowBytes(int row) const {
  std::array<std::uint8_t, kColumns> bytes{};
  for (int col = 0; col < kColumns; ++col) bytes[col] = cells_[row - 1][col].ch;
  return bytes;
}

}  // namespace morvek
