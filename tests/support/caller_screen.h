// What the caller sees: the bytes sent to the caller, run through a real terminal emulator
// (libvterm) of 80 x 25 showing CP437, as one of two kinds of terminal.
//
// Every screen also checks itself on a light-background xterm-like terminal (its own colours
// black on white) fed the same bytes: every cell the game drew or erased there must have the
// game's colours, none the terminal's own (a shown glyph needs both its foreground and its
// background, an erased cell its background). The first query after a feed (At, Row, Grid,
// Shows, the colours, the cursor) that finds such a cell fails the running test once, with
// the cells it found.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/colour_layer.h"

struct VTerm;
struct VTermScreen;

namespace morvek::testing {

// The kinds of terminal callers have. They differ in ESC[2J: an ANSI-BBS terminal (ANSI.SYS,
// SyncTERM) homes the cursor as it clears; an xterm-like one (xterm, PuTTY, tmux, and
// libvterm by itself) leaves the cursor where it was. A screen must look the same on both.
enum class CallerTerminal { kAnsiBbs, kXterm };
inline constexpr std::array<CallerTerminal, 2> kCallerTerminals = {CallerTerminal::kAnsiBbs,
                                                                   CallerTerminal::kXterm};
const char* TerminalName(CallerTerminal kind);
inline std::ostream& operator<<(std::ostream& out, CallerTerminal kind) {
  return out << TerminalName(kind);
}

class CallerScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  explicit CallerScreen(CallerTerminal kind = CallerTerminal::kAnsiBbs);
  ~CallerScreen();
  CallerScreen(const CallerScreen&) = delete;
  CallerScreen& operator=(const CallerScreen&) = delete;

  // Feeds the bytes the door wrote (a fake port's `sent()`) through the colour layer that
  // every real port runs (platform/colour_layer.h), as the caller's terminal then receives
  // them. Every byte shows its CP437 glyph except CR, LF, BS, BEL and ESC; on the ANSI-BBS
  // kind ESC[2J also homes the cursor.
  void Feed(std::string_view door_bytes);
  // Feeds what a real connection carried (a built program's output, its layers run
  // already), CP437, with the same rules.
  void FeedReceived(std::string_view bytes);
  // Feeds what a UTF-8 caller's terminal receives from a built program in UTF-8 mode: the
  // characters as they are, with the same rule for ESC[2J.
  void FeedUtf8(std::string_view utf8);
  // The BBS's screen of kBbsScreen, in the terminal's own colours: what the caller's
  // terminal holds when the door starts. The light-background check leaves its cells be.
  void ShowBbsScreen();

  // The CP437 byte shown at (column, row), 1-based.
  std::uint8_t At(int column, int row) const;
  // Row `row` as CP437 bytes, trailing blanks removed.
  std::string Row(int row) const;
  // True when `text` (CP437) appears within one row.
  bool Shows(std::string_view text) const;
  // Every row, trailing blanks removed, each followed by LF: the whole screen to compare.
  std::string Grid() const;

  // Colours as ANSI indexes: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan,
  // 7 white; a bold foreground adds 8. The default colours count as 7 on 0.
  int Foreground(int column, int row) const;
  int Background(int column, int row) const;
  bool Blink(int column, int row) const;

  // Cursor position, 1-based.
  int CursorColumn() const;
  int CursorRow() const;

  // The cells the game drew or erased that the light-background terminal shows in its own
  // colours, as "(column,row) 'glyph' foreground|background" one a line; empty when none.
  std::string CellsInTerminalColours() const;

 private:
  // Sends the terminal of the kind asked for `utf8`, the light-background one `light`.
  void Write(std::string_view utf8, std::string_view light);
  // Feeds CP437 bytes as they reach the terminal.
  void FeedCp437(std::string_view bytes);
  // On the ANSI-BBS kind: notes `c` as the last byte received and appends the cursor home
  // when it ends ESC[2J.
  void AfterByte(char c, std::string& utf8);
  // Fails the running test once when the last feed left a cell in the terminal's colours.
  void CheckColours() const;

  // libvterm's damage and move callbacks of the light-background terminal.
  friend struct LightTerminalCallbacks;

  CallerTerminal kind_;
  VTerm* vt_;
  VTermScreen* screen_;
  std::string tail_;  // the last raw bytes, to spot ESC[2J across calls
  ColourLayer colours_;
  // The light-background xterm-like terminal and which of its cells the game drew or erased.
  VTerm* light_vt_;
  VTermScreen* light_screen_;
  std::array<bool, kColumns * kRows> touched_{};
  bool tracking_ = false;
  mutable bool checked_ = true;
  mutable bool reported_ = false;
};

// What a caller's terminal holds when the door starts: the BBS's last lines, the cursor on
// the bottom row. Show it first (ShowBbsScreen) where a screen that clears must look the same
// on both kinds.
inline constexpr std::string_view kBbsScreen =
    "\r\n\r\nLoading door ...\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
    "\r\n\r\n\r\n\r\n\r\n\r\nOne moment please";

// What the caller was sent, without its escape sequences.
std::string Plain(const std::string& sent);

}  // namespace morvek::testing
