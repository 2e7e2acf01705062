/*
 * Replays the bytes of a screen on a simulated cursor and reports the first place where they land
 * wrongly. Walk interprets the control bytes and escape sequences; PanelProblem and ScreenProblem
 * give it a starting position and two callbacks that judge displayed bytes and erasures. A
 * callback's text ends the walk and becomes the result, while nullopt lets it go on.
 */
#include "screen_check.h"

#include <array>

#include "screen_source.h"

namespace morvek::data {
namespace {

constexpr int kRows = 23;  // the game's text window
constexpr int kColumns = 80;

// Positions count from 1. Relative moves are not clamped, so a cursor may leave the window; the
// put callbacks judge where it stands when a byte is shown.
struct Cursor {
  int col = 1;
  int row = 1;
};

// Walks the bytes as the game's screen-file typer does on the local screen and calls
// `put(cursor, byte)` before each displayed byte and `erase(letter)` for J and K; stops when
// a callback returns a problem.
template <class Put, class Erase>
std::optional<std::string> Walk(std::string_view ans, Cursor cur, Put put, Erase erase) {
  // Starts at the top left, so a restore without an earlier save goes to column 1, row 1.
  Cursor saved;
  std::size_t i = 0;
  while (i < ans.size()) {
    const auto b = static_cast<unsigned char>(ans[i++]);
    if (b == 27) {
      std::array<int, 3> p{};
      std::size_t index = 0;
      char final = 0;
      while (i < ans.size()) {
        const char c = ans[i++];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
          final = c;
          break;
        }
        if (c >= '0' && c <= '9' && index < 3) {
          // Each parameter is kept to one byte: 300 becomes 44. Digits after the third parameter
          // are dropped.
          p[index] = (p[index] * 10 + (c - '0')) & 0xFF;
        } else if (c == ';') {
          ++index;
        }
      }
      // A missing or zero count moves by one, so ESC[C and ESC[0C both step one column.
      const int n = p[0] == 0 ? 1 : p[0];
      switch (final) {
        case 'A':
          cur.row -= n;
          break;
        case 'B':
          cur.row += n;
          break;
        case 'C':
          cur.col += n;
          break;
        case 'D':
          cur.col -= n;
          break;
        case 'H':
        case 'f':
          // Missing parameters are 0 and fail this test, so a bare ESC[H leaves the cursor where
          // it is.
          if (p[0] >= 1 && p[0] <= kRows && p[1] >= 1 && p[1] <= kColumns) {
            cur = {p[1], p[0]};
          }
          break;
        case 'J':
        case 'K':
          // Asked before the cursor moves, so that the message gives the place of the erasure.
          if (auto problem = erase(final, cur)) return problem;
          if (final == 'J') cur = {1, 1};
          break;
        case 's':
          saved = cur;
          break;
        case 'u':
          cur = saved;
          break;
        default:
          break;
      }
      continue;
    }
    switch (b) {
      case '\r':
        cur.col = 1;
        break;
      case '\n':
        ++cur.row;
        break;
      case 8:
        if (cur.col > 1) --cur.col;
        break;
      case 7:
        break;
      default:
        // Judged before the advance: a byte in column 80 passes, and the next one is judged at 81
        // because nothing wraps here.
        if (auto problem = put(cur, b)) return problem;
        ++cur.col;
        break;
    }
  }
  return std::nullopt;
}

std::string Position(const Cursor& c) {
  return "column " + std::to_string(c.col) + ", row " + std::to_string(c.row);
}

}  // namespace

std::optional<std::string> PanelProblem(std::string_view ans) {
  const int right = kPanelLeft + kPanelWidth - 1;
  const int bottom = kPanelTop + kPanelHeight - 1;
  return Walk(
      ans, Cursor{1, kPanelTop},
      [&](const Cursor& c, unsigned char) -> std::optional<std::string> {
        if (c.col >= kPanelLeft && c.col <= right && c.row >= kPanelTop && c.row <= bottom) {
          return std::nullopt;
        }
        return "writes at " + Position(c) + ", outside the side panel (columns " +
               std::to_string(kPanelLeft) + "-" + std::to_string(right) + " of rows " +
               std::to_string(kPanelTop) + "-" + std::to_string(bottom) + ")";
      },
      [&](char letter, const Cursor& c) -> std::optional<std::string> {
        // Any erasure is a problem for a panel, even with the cursor inside it.
        return std::string(letter == 'J' ? "clears the whole screen" : "erases to the line's end") +
               " at " + Position(c) + ", beyond the side panel";
      });
}

std::optional<std::string> ScreenProblem(std::string_view ans) {
  return Walk(
      ans, Cursor{1, 1},
      [](const Cursor& c, unsigned char) -> std::optional<std::string> {
        // Only the column is tested; rows may run on, since long files are paged.
        if (c.col > kColumns) {
          return "a line runs past column " + std::to_string(kColumns) + " (row " +
                 std::to_string(c.row) + ")";
        }
        return std::nullopt;
      },
      [](char, const Cursor&) -> std::optional<std::string> { return std::nullopt; });
}

}  // namespace morvek::data
