/*
 * Draws a ScreenBuffer on a terminal through wide-character curses and turns the keys typed there
 * into PC keyboard bytes. Start checks the terminal, saves its mode, opens curses on duplicated
 * descriptors and hands everything to the constructor; the destructor undoes it. Show compares the
 * buffer with the copy in shown_ and redraws the cells that differ. The keyboard clears that
 * copy's validity flag when the terminal changes size, so the next Show paints every cell. Notices
 * collect in memory and are written out after curses has ended.
 */
#include "platform/terminal_view.h"

#include <curses.h>
#include <poll.h>
#include <unistd.h>

#include "text/cp437.h"
#include "platform/headless_console.h"
#include "platform/terminal_guard.h"

namespace morvek {

namespace {

// PC colour numbers (blue 1, red 4, brown 6, ...) to curses colour numbers.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
// How long curses waits after an ESC byte before it takes it as the Esc key and not as the start
// of a function key's sequence.
constexpr int kEscapeDelayMs = 50;
constexpr std::size_t kMaxNotices = 200;
// KeyWaiting stops reading at this size and reads on only when the queue has been emptied.
constexpr std::size_t kMaxQueuedKeys = 4096;

// The stream gets a duplicate of the descriptor: fclose() then closes the copy, and the original
// stays open for RestoreTerminal and for the notices written at the end.
std::FILE* OpenStream(int fd, const char* mode) {
  const int copy = dup(fd);
  if (copy < 0) return nullptr;
  std::FILE* f = fdopen(copy, mode);
  if (f == nullptr) close(copy);
  return f;
}

// What the terminal needs to leave full-screen mode, for a fatal signal that cannot run
// endwin().
std::string LeaveSequence() {
  std::string out;
  for (const char* name : {"sgr0", "cnorm", "rmcup"}) {
    const char* cap = tigetstr(name);
    // tigetstr() gives null for a capability the terminal lacks and -1 for a name that is no
    // string capability; both are left out, so the result may be empty.
    if (cap != nullptr && cap != reinterpret_cast<const char*>(-1)) out += cap;
  }
  return out;
}

}  // namespace

std::unique_ptr<TerminalView> TerminalView::Start(int in_fd, int out_fd, std::string* why) {
  if (!isatty(in_fd) || !isatty(out_fd)) {
    *why = "No terminal for the local screen.";
    return nullptr;
  }
  std::FILE* in = OpenStream(in_fd, "r");
  std::FILE* out = OpenStream(out_fd, "w");
  if (in == nullptr || out == nullptr) {
    if (in) std::fclose(in);
    if (out) std::fclose(out);
    *why = "No terminal for the local screen.";
    return nullptr;
  }
  // Must come before newterm(), which changes the mode that is to be saved.
  GuardTerminal(in_fd);
  SCREEN* term = newterm(nullptr, out, in);
  if (term == nullptr) {
    std::fclose(in);
    std::fclose(out);
    RestoreTerminal(in_fd);
    *why = "The terminal type is unknown; running without the local screen.";
    return nullptr;
  }
  set_term(term);
  // LeaveSequence needs the terminal description that newterm() loaded. The temporary string may
  // go after this call because GuardCurses copies its bytes.
  GuardCurses(true, out_fd, LeaveSequence().c_str());
  int rows = 0, cols = 0;
  getmaxyx(stdscr, rows, cols);
  if (rows < ScreenBuffer::kRows || cols < ScreenBuffer::kColumns) {
    endwin();
    delscreen(term);
    GuardCurses(false);
    std::fclose(in);
    std::fclose(out);
    RestoreTerminal(in_fd);
    *why = "The terminal is " + std::to_string(cols) + " x " + std::to_string(rows) +
           "; the local screen needs 80 x 25. Running without the local screen.";
    return nullptr;
  }
  return std::unique_ptr<TerminalView>(new TerminalView(term, in, out, in_fd, out_fd));
}

TerminalView::TerminalView(SCREEN* term, std::FILE* in, std::FILE* out, int in_fd, int out_fd)
    : term_(term), in_(in), out_(out), in_fd_(in_fd), out_fd_(out_fd) {
  // In raw mode Ctrl-C, Ctrl-Z and Ctrl-S arrive as keys instead of raising signals or stopping
  // output; nonl() below lets Enter arrive as CR.
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  // Makes wget_wch() return ERR at once when no key is there; the reading loop in KeyWaiting would
  // block without it.
  nodelay(stdscr, TRUE);
  set_escdelay(kEscapeDelayMs);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  SetUpColours();
  erase();
}

// The order matters: endwin() still writes to out_, so the streams are closed after it, and the
// notices go last, when the normal screen and the saved mode are back.
TerminalView::~TerminalView() {
  set_term(term_);
  endwin();
  delscreen(term_);
  GuardCurses(false);
  std::fclose(in_);
  std::fclose(out_);
  RestoreTerminal(in_fd_);
  for (const std::string& line : notices_) WriteBestEffort(out_fd_, line + "\n");
}

void TerminalView::SetUpColours() {
  if (!has_colors() || start_color() != OK) return;
  // Pair 0 is reserved by curses, so the pairs start at 1. The highest one here is 1 + 7 * 16 + 15
  // = 128, which needs COLOR_PAIRS above 128; with eight colours it is 1 + 7 * 8 + 7 = 64.
  if (COLORS >= 16 && COLOR_PAIRS > 16 * 8) {
    colours_ = ColourMode::kSixteen;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 16; ++fg) {
        // PC bright red, 12, has base 4, which maps to COLOR_RED (1); adding 8 gives curses colour
        // 9.
        const short curses_fg = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
        init_pair(static_cast<short>(1 + bg * 16 + fg), curses_fg, kCursesColour[bg]);
      }
    }
  } else if (COLOR_PAIRS > 8 * 8) {
    colours_ = ColourMode::kEight;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 8; ++fg) {
        init_pair(static_cast<short>(1 + bg * 8 + fg), kCursesColour[fg], kCursesColour[bg]);
      }
    }
  }
}

// The attribute byte holds the foreground in bits 0 to 3, the background in bits 4 to 6 and blink
// in bit 7. For 0x9E that is blink, background 1 and foreground 14: pair 31 with sixteen colours,
// or pair 15 plus bold with eight.
void TerminalView::DrawCell(int row, int col, const Cell& cell) {
  const int fg = cell.attr & 0x0F;
  const int bg = (cell.attr >> 4) & 0x07;
  attr_t attrs = (cell.attr & 0x80) ? A_BLINK : A_NORMAL;
  short pair = 0;
  switch (colours_) {
    case ColourMode::kSixteen:
      pair = static_cast<short>(1 + bg * 16 + fg);
      break;
    case ColourMode::kEight:
      pair = static_cast<short>(1 + bg * 8 + (fg & 7));
      if (fg & 8) attrs |= A_BOLD;
      break;
    case ColourMode::kNone:
      if (fg & 8) attrs |= A_BOLD;
      if (bg != 0) attrs |= A_REVERSE;
      break;
  }
  wchar_t glyph[2] = {static_cast<wchar_t>(kCp437Glyphs[cell.ch]), L'\0'};
  cchar_t c;
  setcchar(&c, glyph, attrs, pair, nullptr);
  mvwadd_wch(stdscr, row, col, &c);
}

void TerminalView::Show(const ScreenBuffer& screen) {
  if (shown_valid_ && screen.Version() == shown_version_) return;
  set_term(term_);
  for (int row = 1; row <= ScreenBuffer::kRows; ++row) {
    for (int col = 1; col <= ScreenBuffer::kColumns; ++col) {
      const Cell& cell = screen.At(col, row);
      Cell& shown = shown_[row - 1][col - 1];
      if (shown_valid_ && shown.ch == cell.ch && shown.attr == cell.attr) continue;
      DrawCell(row - 1, col - 1, cell);
      shown = cell;
    }
  }
  shown_valid_ = true;
  shown_version_ = screen.Version();
  // Window origin and cursor both count from 1, so one is taken off for adding them and one for
  // curses counting from 0: window top 3 and cursor row 2 give curses row 3.
  wmove(stdscr, screen.WindowTop() + screen.WhereY() - 2,
        screen.WindowLeft() + screen.WhereX() - 2);
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalView::Notice(std::string_view cp437_line) {
  // The oldest line makes room, so the latest 200 are kept.
  if (notices_.size() >= kMaxNotices) notices_.erase(notices_.begin());
  notices_.push_back(Cp437ToUtf8(cp437_line));
}

bool TerminalView::TerminalKeyboard::KeyWaiting() {
  if (!queue_.empty()) return true;
  if (ended_) return false;
  // Once the terminal hangs up, what it still holds is read and then no more.
  pollfd p{view_.in_fd_, POLLIN, 0};
  ended_ = (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) ||
           HangupCount() != hangups_at_start_;
  set_term(view_.term_);
  wint_t key = 0;
  int status;
  while (queue_.size() < kMaxQueuedKeys && (status = wget_wch(stdscr, &key)) != ERR) {
    // Function keys and characters have overlapping numbers; just the status tells them apart, so
    // it goes to the decoder along with the key.
    const bool function_key = status == KEY_CODE_YES;
    if (function_key && key == KEY_RESIZE) {
      // The terminal was redrawn at its new size: paint every cell again.
      view_.shown_valid_ = false;
      clearok(stdscr, TRUE);
      continue;
    }
    queue_ += decoder_.Feed(function_key, static_cast<std::uint32_t>(key));
  }
  queue_ += decoder_.Flush();
  return !queue_.empty();
}

// Does not read the terminal itself: KeyWaiting fills the queue, and an empty queue gives 0.
std::uint8_t TerminalView::TerminalKeyboard::ReadKey() {
  if (queue_.empty()) return 0;
  const auto key = static_cast<std::uint8_t>(queue_.front());
  queue_.erase(queue_.begin());
  return key;
}

}  // namespace morvek
