/*
 * Puts output on the local screen and, in RemoteMode, sends the caller the matching bytes and ANSI
 * sequences. WriteMarkup splits its text into plain runs and colour codes and hands each code to
 * ApplyColourCode, which keeps the intensity in DoorState, so it carries over from one call to the
 * next. The text writers call Row24Guard after each byte they put on the local screen. LocalLine
 * is the exception to the pairing: it sends the caller nothing.
 */
#include "door/markup.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "door/clock.h"
#include "door/port.h"
#include "door/helpers.h"
#include "door/keys.h"
#include "door/terminal.h"

namespace morvek {
namespace {

constexpr std::uint8_t kCodeByte = 0x0B;

struct ColourLetter {
  std::uint8_t letter;  // upper case
  int colour;           // PC colour number 0-7
  int ansi;             // ANSI foreground number 30-37
};

// W has to stay at index 7, because LookUpLetter falls back to that entry.
constexpr ColourLetter kColourLetters[] = {
    {'X', 0, 30}, {'B', 1, 34}, {'G', 2, 32}, {'C', 3, 36},
    {'R', 4, 31}, {'P', 5, 35}, {'Y', 6, 33}, {'W', 7, 37},
};

// The colour of a code letter; letters not in the table act as W.
const ColourLetter& LookUpLetter(std::uint8_t letter) {
  const std::uint8_t upper = UpperKey(letter);
  for (const ColourLetter& entry : kColourLetters) {
    if (entry.letter == upper) return entry;
  }
  return kColourLetters[7];
}

bool Remote(const Terminal& term) { return term.door.comm.RemoteMode; }

void SendText(Terminal& term, const Text& bytes) { SendBytes(term, bytes.view()); }

// ESC [ number m
void SendSgr(Terminal& term, int number) {
  char sgr[16];
  const int n = std::snprintf(sgr, sizeof sgr, "\033[%dm", number);
  SendBytes(term, std::string_view(sgr, static_cast<std::size_t>(n)));
}

}  // namespace

// Scrolls by hand: row 1 is deleted and the cursor goes to row 23 in the same column. The test is
// for row 24 exactly, so it has to run after each byte, before the cursor can get further down.
void Row24Guard(Terminal& term) {
  if (!term.session()) return;
  ScreenBuffer& screen = term.screen();
  if (screen.WhereY() != 24) return;
  const int column = screen.WhereX();
  screen.DeleteRow(1);
  screen.GotoXY(column, 23);
}

void EchoByte(Terminal& term, std::uint8_t b) {
  term.screen().PutByte(b);
  if (Remote(term)) SendByte(term, b);
  Row24Guard(term);
}

void ApplyColourCode(Terminal& term, std::uint8_t code) {
  ScreenBuffer& screen = term.screen();
  DoorState& door = term.door;
  if (code == '0') {
    screen.SetForeground(7);
    screen.SetBackground(0);
    door.intensity = 0;
    if (Remote(term)) SendSgr(term, 0);
  } else if (code == '1' || code == '5') {
    // Intensity is a single value, so code 5 replaces code 1 in it. The local colour changes only
    // with the next lower-case letter, while the caller gets ESC[1m or ESC[5m at once.
    door.intensity = code == '1' ? 1 : 2;
    if (Remote(term)) SendSgr(term, code - '0');
  } else if (code >= 'a' && code <= 'z') {
    const ColourLetter& entry = LookUpLetter(code);
    int foreground = entry.colour;
    // The letter r is 4: after code 1 it becomes 4 + 8 = 12, after code 5 it becomes 4 + 128 =
    // 132. The caller gets ESC[31m in both cases, having had the intensity already.
    if (door.intensity == 1) foreground += 8;
    if (door.intensity == 2) foreground += 128;
    screen.SetForeground(foreground);
    if (Remote(term)) SendSgr(term, entry.ansi);
  } else if (code >= 'A' && code <= 'Z') {
    const ColourLetter& entry = LookUpLetter(code);
    screen.SetBackground(entry.colour);
    // ANSI background numbers lie 10 above the foreground ones: B sends 34 + 10, as ESC[44m.
    if (Remote(term)) SendSgr(term, entry.ansi + 10);
  }
}

void WriteMarkup(Terminal& term, const Text& text) {
  SessionClockCheck(term);
  // The text between colour codes goes to the port as one run, each byte to the screen.
  const bool remote = Remote(term);
  std::string run;
  const auto send_run = [&] {
    if (!run.empty()) SendBytes(term, run);
    run.clear();
  };
  bool code_pending = false;
  for (const std::uint8_t b : text) {
    if (b == kCodeByte) {
      // A repeated code byte just leaves the flag set. One at the very end of the text is dropped,
      // as the flag does not outlive the call.
      code_pending = true;
    } else if (code_pending) {
      // The run must go out before the code's own sequence, or the caller would see the earlier
      // text in the new colour.
      send_run();
      ApplyColourCode(term, b);
      code_pending = false;
    } else {
      term.screen().PutByte(b);
      if (remote) run.push_back(static_cast<char>(b));
      Row24Guard(term);
    }
  }
  send_run();
}

void WriteMarkupLine(Terminal& term, const Text& text) { WriteMarkup(term, text + "\r\n"); }

void WriteRaw(Terminal& term, const Text& text) {
  SessionClockCheck(term);
  for (const std::uint8_t b : text) {
    term.screen().PutByte(b);
    Row24Guard(term);
  }
  if (Remote(term)) SendText(term, text);
}

void WriteRawLine(Terminal& term, const Text& text) { WriteRaw(term, text + "\r\n"); }

void MoveCursor(Terminal& term, int column, int row) {
  if (Remote(term)) {
    char move[32];
    const int n = std::snprintf(move, sizeof move, "\033[%d;%df", row, column);
    SendBytes(term, std::string_view(move, static_cast<std::size_t>(n)));
  }
  term.screen().GotoXY(column, row);
}

void ClearScreen(Terminal& term) {
  if (Remote(term)) SendText(term, "\033[2J\033[H");
  term.screen().ClearWindow();
  DrawStatusBar(term);
}

void ClearLines(Terminal& term, int first, int last) {
  ScreenBuffer& screen = term.screen();
  const int column = screen.WhereX();
  const int row = screen.WhereY();
  for (int r = first; r <= last; ++r) {
    MoveCursor(term, 1, r);
    if (Remote(term)) SendText(term, "\033[K");
    // These spaces are local only, since ESC[K has already erased the caller's row. They bypass
    // Row24Guard, so nothing scrolls during the erasing.
    for (int i = 0; i < 79; ++i) screen.PutByte(' ');
  }
  MoveCursor(term, column, row);
}

void LocalLine(Terminal& term, const Text& line) {
  ScreenBuffer& screen = term.screen();
  for (const std::uint8_t b : line + "\r\n") {
    screen.PutByte(b);
    Row24Guard(term);
  }
  term.platform.console().Notice(line.view());
}

}  // namespace morvek
