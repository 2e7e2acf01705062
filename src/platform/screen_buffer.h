// ScreenBuffer: the sysop's 80 x 25 PC text screen, with the rules of the PC text mode.
#pragma once

#include <array>
#include <cstdint>

namespace morvek {

struct Cell {
  std::uint8_t ch = ' ';
  // Foreground 0-15 plus 128 for blink, background 0-7 (high nibble), as the PC stores it:
  // attr = (blink ? 0x80 : 0) | (background << 4) | (foreground & 15).
  std::uint8_t attr = 0x07;
};

class ScreenBuffer {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  ScreenBuffer();

  // Writes one byte at the cursor. CR goes to column 1, LF to the next row (scrolling the
  // window on its bottom row), BS moves left without erasing and stops at column 1, BEL
  // changes nothing; any other byte is stored with the current colours, and a byte written
  // in the window's last column moves the cursor to the start of the next line at once.
  void PutByte(std::uint8_t b);

  // Foreground 0-15, +128 for blink; background 0-7.
  void SetForeground(int fg);
  void SetBackground(int bg);
  int Foreground() const { return fg_; }
  int Background() const { return bg_; }

  // Clears the window with the current background and homes the cursor.
  void ClearWindow();
  // Sets the window (1-based absolute, inclusive) and homes the cursor; an invalid window
  // is ignored.
  void SetWindow(int left, int top, int right, int bottom);
  // Moves the cursor to (col, row) relative to the window; a position outside it is ignored.
  void GotoXY(int col, int row);
  // Cursor column and row relative to the window, 1-based.
  int WhereX() const { return cur_col_; }
  int WhereY() const { return cur_row_; }
  // Deletes window row `row` (relative): the rows below move up and a blank row, in the
  // current background, appears at the bottom of the window.
  void DeleteRow(int row);

  int WindowLeft() const { return left_; }
  int WindowTop() const { return top_; }
  int WindowRight() const { return right_; }
  int WindowBottom() const { return bottom_; }

  // The cell at absolute (col, row), 1-based.
  const Cell& At(int col, int row) const { return cells_[row - 1][col - 1]; }
  // Stores `cell` at absolute (col, row), 1-based, without moving the cursor (a copy of
  // another screen); a position off the screen is ignored.
  void PutCell(int col, int row, Cell cell);
  // The 80 characters of absolute row `row` as bytes.
  std::array<std::uint8_t, kColumns> RowBytes(int row) const;

  // Counts every change, so that a view redraws only when something changed.
  std::uint64_t Version() const { return version_; }

 private:
  void ScrollUp();
  std::uint8_t Attr() const;

  std::array<std::array<Cell, kColumns>, kRows> cells_{};
  int left_ = 1, top_ = 1, right_ = kColumns, bottom_ = kRows;
  int cur_col_ = 1, cur_row_ = 1;
  int fg_ = 7, bg_ = 0;
  std::uint64_t version_ = 0;
};

}  // namespace morvek
