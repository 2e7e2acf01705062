/*
 * Passes the fed bytes to two libvterm terminals: one of the kind under test, which the queries
 * read, and a light-background one that serves the colour check. The feeds turn CP437 into UTF-8,
 * add a cursor home where the kind needs it and end in Write, which marks the screen unchecked.
 * Callbacks of the light terminal keep touched_, the map of cells drawn or erased while tracking
 * is on. The next query goes through CheckColours, which examines the touched cells and adds at
 * most one test failure per screen.
 */
#include "support/caller_screen.h"

#include <gtest/gtest.h>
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

VTermScreenCell CellAt(VTermScreen* screen, int column, int row) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

// libvterm answers terminal queries through its output callback; nobody reads the answers here.
void DiscardOutput(const char*, size_t, void*) {}

VTerm* NewTerminal() {
  VTerm* vt = vterm_new(CallerScreen::kRows, CallerScreen::kColumns);
  vterm_set_utf8(vt, 1);
  vterm_output_set_callback(vt, &DiscardOutput, nullptr);
  return vt;
}

}  // namespace

struct LightTerminalCallbacks {
  static CallerScreen& Of(void* user) { return *static_cast<CallerScreen*>(user); }

  static int Damage(VTermRect rect, void* user) {
    // Erasing counts as damage too, so a cleared cell is marked just as a drawn one is. With
    // tracking off the cells keep the marks they had.
    CallerScreen& screen = Of(user);
    if (!screen.tracking_) return 1;
    for (int row = rect.start_row; row < rect.end_row; ++row) {
      for (int column = rect.start_col; column < rect.end_col; ++column) {
        screen.touched_[row * CallerScreen::kColumns + column] = true;
      }
    }
    return 1;
  }

  // Cells that scroll take their mark along; the rows they leave are erased (damage).
  static int MoveRect(VTermRect dest, VTermRect src, void* user) {
    CallerScreen& screen = Of(user);
    // Source and destination overlap in a scroll, so the marks are read from a copy. Scrolling up
    // one row moves the mark at index 400 (row 5, from 0) to 320 (row 4).
    const auto before = screen.touched_;
    for (int row = 0; row < src.end_row - src.start_row; ++row) {
      for (int column = 0; column < src.end_col - src.start_col; ++column) {
        screen.touched_[(dest.start_row + row) * CallerScreen::kColumns + dest.start_col + column] =
            before[(src.start_row + row) * CallerScreen::kColumns + src.start_col + column];
      }
    }
    return 1;
  }

  static const VTermScreenCallbacks* Get() {
    // libvterm keeps the pointer, not a copy, so the table must outlive every screen; hence the
    // static.
    static const VTermScreenCallbacks callbacks = [] {
      VTermScreenCallbacks c{};
      c.damage = &Damage;
      c.moverect = &MoveRect;
      return c;
    }();
    return &callbacks;
  }
};

const char* TerminalName(CallerTerminal kind) {
  return kind == CallerTerminal::kAnsiBbs ? "AnsiBbs" : "Xterm";
}

CallerScreen::CallerScreen(CallerTerminal kind)
    : kind_(kind), vt_(NewTerminal()), light_vt_(NewTerminal()) {
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);

  VTermColor black, white;
  vterm_color_rgb(&black, 0, 0, 0);
  vterm_color_rgb(&white, 255, 255, 255);
  // Colours set this way still count as default ones in a cell, which is how
  // CellsInTerminalColours tells them from the game's.
  vterm_state_set_default_colors(vterm_obtain_state(light_vt_), &black, &white);
  light_screen_ = vterm_obtain_screen(light_vt_);
  vterm_screen_set_callbacks(light_screen_, LightTerminalCallbacks::Get(), this);
  vterm_screen_reset(light_screen_, 1);
  // Tracking starts only after the reset, which erases the whole screen and would otherwise mark
  // every cell as the game's.
  touched_.fill(false);
  tracking_ = true;
}

CallerScreen::~CallerScreen() {
  // Each vterm_free also frees the screen and state obtained from that terminal, so those pointers
  // are not freed separately.
  vterm_free(light_vt_);
  vterm_free(vt_);
}

void CallerScreen::Write(std::string_view utf8, std::string_view light) {
  if (!utf8.empty()) vterm_input_write(vt_, utf8.data(), utf8.size());
  if (!light.empty()) vterm_input_write(light_vt_, light.data(), light.size());
  checked_ = false;
}

void CallerScreen::Feed(std::string_view door_bytes) {
  std::string bytes;
  colours_.Encode(door_bytes, bytes);
  FeedCp437(bytes);
}

void CallerScreen::FeedReceived(std::string_view bytes) { FeedCp437(bytes); }

void CallerScreen::ShowBbsScreen() {
  tracking_ = false;
  FeedCp437(kBbsScreen);
  tracking_ = true;
}

void CallerScreen::FeedCp437(std::string_view bytes) {
  // The light-background terminal is xterm-like: it gets no cursor home after ESC[2J.
  std::string utf8, light;
  for (const char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    // A glyph may take several UTF-8 bytes; `from` is where this one starts in `light`, so that
    // exactly its bytes are copied to `utf8`.
    const std::size_t from = light.size();
    if (PassesThrough(b)) {
      light.push_back(c);
    } else {
      AppendUtf8(light, kCp437Glyphs[b]);
    }
    utf8.append(light, from);
    // Gets the raw byte, not its glyph, and runs after the copy, so that the cursor home follows
    // the J that completes the clear.
    AfterByte(c, utf8);
  }
  Write(utf8, light);
}

void CallerScreen::AfterByte(char c, std::string& utf8) {
  if (kind_ != CallerTerminal::kAnsiBbs) return;
  tail_.push_back(c);
  // The window holds the last four bytes and survives between feeds: ESC[2 at the end of one and J
  // at the start of the next still match.
  if (tail_.size() > kClearScreen.size()) tail_.erase(0, 1);
  if (tail_ == kClearScreen) utf8 += "\033[H";
}

void CallerScreen::FeedUtf8(std::string_view bytes) {
  std::string utf8;
  for (const char c : bytes) {
    utf8.push_back(c);
    AfterByte(c, utf8);
  }
  Write(utf8, bytes);
}

void CallerScreen::CheckColours() const {
  if (checked_) return;
  // Set before anything is reported: the Grid() call below comes back here through At and would
  // otherwise recurse.
  checked_ = true;
  // Outside a running test there is nothing to fail, so the check is skipped.
  if (reported_ || ::testing::UnitTest::GetInstance()->current_test_info() == nullptr) return;
  const std::string cells = CellsInTerminalColours();
  if (cells.empty()) return;
  reported_ = true;
  ADD_FAILURE() << "cells the game drew or erased show a light-background terminal's own "
                   "colours (black on white):\n"
                << cells << "the screen:\n"
                << Grid();
}

std::string CallerScreen::CellsInTerminalColours() const {
  constexpr int kListed = 12;
  std::string list;
  int found = 0;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      if (!touched_[(row - 1) * kColumns + column - 1]) continue;
      const VTermScreenCell cell = CellAt(light_screen_, column, row);
      const bool glyph = cell.chars[0] != 0;
      // An empty cell shows no foreground, so only its background can be wrong.
      const bool own_foreground = glyph && VTERM_COLOR_IS_DEFAULT_FG(&cell.fg);
      const bool own_background = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
      if (!own_foreground && !own_background) continue;
      // Counting goes on past the limit for the closing line: 15 bad cells give 12 entries and
      // "... 3 more".
      if (++found > kListed) continue;
      std::string shown;
      if (glyph) AppendUtf8(shown, cell.chars[0]);
      list += "(" + std::to_string(column) + "," + std::to_string(row) + ") '" + shown + "' " +
              (own_foreground ? own_background ? "foreground and background" : "foreground"
                              : "background") +
              "\n";
    }
  }
  if (found > kListed) list += "... " + std::to_string(found - kListed) + " more\n";
  return list;
}

std::uint8_t CallerScreen::At(int column, int row) const {
  CheckColours();
  const VTermScreenCell cell = CellAt(screen_, column, row);
  // libvterm stores 0 for an erased cell; it reads as a blank, the same as a drawn space.
  if (cell.chars[0] == 0) return ' ';
  const int b = Cp437FromUnicode(cell.chars[0]);
  // A character outside CP437 reads as '?', which a query cannot tell from a real question mark.
  return b < 0 ? '?' : static_cast<std::uint8_t>(b);
}

std::string CallerScreen::Row(int row) const {
  std::string text;
  for (int column = 1; column <= kColumns; ++column)
    text.push_back(static_cast<char>(At(column, row)));
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool CallerScreen::Shows(std::string_view text) const {
  for (int row = 1; row <= kRows; ++row) {
    // Row has lost its trailing blanks, so a `text` that ends in a space matches only when
    // something follows it on the row.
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
  CheckColours();
  const VTermScreenCell cell = CellAt(screen_, column, row);
  // Stays 7 for a default colour and also for one that is not indexed, such as RGB.
  int index = 7;
  if (!VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.fg)) {
    index = cell.fg.indexed.idx;
  }
  // Bold yellow gives 3 + 8 = 11; an index already at 8 or above is left alone.
  if (cell.attrs.bold && index < 8) index += 8;
  return index;
}

int CallerScreen::Background(int column, int row) const {
  CheckColours();
  const VTermScreenCell cell = CellAt(screen_, column, row);
  if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) || !VTERM_COLOR_IS_INDEXED(&cell.bg)) return 0;
  return cell.bg.indexed.idx;
}

bool CallerScreen::Blink(int column, int row) const {
  CheckColours();
  return CellAt(screen_, column, row).attrs.blink != 0;
}

int CallerScreen::CursorColumn() const {
  CheckColours();
  VTermPos pos;
  // libvterm counts from 0, hence the + 1 on return.
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int CallerScreen::CursorRow() const {
  CheckColours();
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

// An escape sequence runs from ESC to the first letter after it: "\033[1;31mHi" gives "Hi". One
// cut off at the end of `sent` is dropped.
std::string Plain(const std::string& sent) {
  std::string text;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] != '\033') {
      text.push_back(sent[i]);
      continue;
    }
    while (i + 1 < sent.size() && !std::isalpha(static_cast<unsigned char>(sent[i + 1]))) ++i;
    // Steps onto the closing letter; the loop's own ++i then passes it.
    ++i;
  }
  return text;
}

}  // namespace morvek::testing
