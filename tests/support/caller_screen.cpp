/*
 * Turns what a caller is sent into a grid of cells that tests can read back. Feed and FeedUtf8
 * build one UTF-8 string, let AfterByte add a cursor home where the terminal kind needs it, and
 * pass the result to the emulator through Write. The reading methods fetch cells from the emulator
 * and work in 1-based positions. Parser state and tail_ outlive a call, so an escape sequence may
 * be split between two feeds.
 */
#include "support/caller_screen.h"

#include <vterm.h>

#include <cctype>

#include "text/cp437.h"
#include "text/utf8.h"

namespace morvek::testing {
namespace {

constexpr std::string_view kClearScreen = "\033[2J";

bool PassesThrough(std::uint8_t b) {
  return b == '\r' || b == '\n' || b == '\b' || b == '\a' || b == 27;
}

// Column 1, row 1 becomes {0, 0}, row first. The cell starts zeroed, so a position the library
// does not fill in reads as a blank.
VTermScreenCell CellAt(VTermScreen* screen, int column, int row) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

void DiscardOutput(const char*, size_t, void*) {}

}  // namespace

const char* TerminalName(CallerTerminal kind) {
  return kind == CallerTerminal::kAnsiBbs ? "AnsiBbs" : "Xterm";
}

CallerScreen::CallerScreen(CallerTerminal kind) : kind_(kind), vt_(vterm_new(kRows, kColumns)) {
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &DiscardOutput, nullptr);
  // The screen belongs to vt_, so the destructor frees vt_ alone.
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

CallerScreen::~CallerScreen() { vterm_free(vt_); }

void CallerScreen::Write(std::string_view utf8) {
  if (!utf8.empty()) vterm_input_write(vt_, utf8.data(), utf8.size());
}

void CallerScreen::Feed(std::string_view bytes) {
  std::string utf8;
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    if (PassesThrough(b)) {
      utf8.push_back(c);
    } else {
      AppendUtf8(utf8, kCp437Glyphs[b]);
    }
    // AfterByte gets the raw byte, after its glyph was appended, so that an added home follows the
    // J that completes the clear.
    AfterByte(c, utf8);
  }
  Write(utf8);
}

void CallerScreen::AfterByte(char c, std::string& utf8) {
  if (kind_ != CallerTerminal::kAnsiBbs) return;
  tail_.push_back(c);
  // Keeps the last four bytes: after "x", ESC, "[", "2", "J" the x drops out and the rest matches.
  if (tail_.size() > kClearScreen.size()) tail_.erase(0, 1);
  if (tail_ == kClearScreen) utf8 += "\033[H";
}

void CallerScreen::FeedUtf8(std::string_view bytes) {
  std::string utf8;
  for (const char c : bytes) {
    utf8.push_back(c);
    AfterByte(c, utf8);
  }
  Write(utf8);
}

std::uint8_t CallerScreen::At(int column, int row) const {
  const VTermScreenCell cell = CellAt(screen_, column, row);
  if (cell.chars[0] == 0) return ' ';
  const int b = Cp437FromUnicode(cell.chars[0]);
  return b < 0 ? '?' : static_cast<std::uint8_t>(b);
}

std::string CallerScreen::Row(int row) const {
  std::string text;
  for (int column = 1; column <= kColumns; ++column)
    text.push_back(static_cast<char>(At(column, row)));
  // On a blank row the search gives npos, and npos + 1 is 0, so the whole text goes.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool CallerScreen::Shows(std::string_view text) const {
  for (int row = 1; row <= kRows; ++row) {
    if (Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

std::string CallerScreen::Grid() const {
  std::string text;
  for (int row = 1; row <= kRows; ++row) text += Row(row) + "\n";
  return text;
}

int CallerScreen::Foreground(int column, int row) const {
  const VTermScreenCell cell = CellAt(screen_, column, row);
  int index = 7;
  if (!VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.fg)) {
    index = cell.fg.indexed.idx;
  }
  // Bold red is 1 + 8 = 9; an index already at 8 or above stays. A direct RGB colour counts as 7.
  if (cell.attrs.bold && index < 8) index += 8;
  return index;
}

int CallerScreen::Background(int column, int row) const {
  const VTermScreenCell cell = CellAt(screen_, column, row);
  if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) || !VTERM_COLOR_IS_INDEXED(&cell.bg)) return 0;
  return cell.bg.indexed.idx;
}

bool CallerScreen::Blink(int column, int row) const {
  return CellAt(screen_, column, row).attrs.blink != 0;
}

int CallerScreen::CursorColumn() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int CallerScreen::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

std::string Plain(const std::string& sent) {
  std::string text;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] != '\033') {
      text.push_back(sent[i]);
      continue;
    }
    while (i + 1 < sent.size() && !std::isalpha(static_cast<unsigned char>(sent[i + 1]))) ++i;
    // Now on the letter that ends the sequence, which the loop's own step passes: "\033[1;31mHi"
    // gives "Hi". An unfinished sequence is dropped to the end.
    ++i;
  }
  return text;
}

}  // namespace morvek::testing
