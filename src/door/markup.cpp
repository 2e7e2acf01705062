#include "door/markup.h"

#include <cstdint>

#include "door/clock.h"
#include "door/fossil.h"
#include "door/helpers.h"
#include "door/keys.h"
#include "session/game.h"

namespace morvek {
namespace {

constexpr std::uint8_t kCodeByte = 0x0B;

struct ColourLetter {
  std::uint8_t letter;  // upper case
  int colour;           // PC colour number 0-7
  int ansi;             // ANSI foreground number 30-37
};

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

bool Remote(const Game& g) { return g.door.comm.RemoteMode; }

void SendText(Game& g, const Text& bytes) {
  for (const std::uint8_t b : bytes) SendByte(g, b);
}

// ESC [ number m
void SendSgr(Game& g, int number) { SendText(g, Text("\033[") + NumToText(number) + "m"); }

}  // namespace

void Row24Guard(Game& g) {
  ScreenBuffer& screen = g.screen();
  if (screen.WhereY() != 24) return;
  const int column = screen.WhereX();
  screen.DeleteRow(1);
  screen.GotoXY(column, 23);
}

void EchoByte(Game& g, std::uint8_t b) {
  g.screen().PutByte(b);
  if (Remote(g)) SendByte(g, b);
  Row24Guard(g);
}

void ApplyColourCode(Game& g, std::uint8_t code) {
  ScreenBuffer& screen = g.screen();
  DoorState& door = g.door;
  if (code == '0') {
    screen.SetForeground(7);
    screen.SetBackground(0);
    door.intensity = 0;
    if (Remote(g)) SendSgr(g, 0);
  } else if (code == '1' || code == '5') {
    door.intensity = code == '1' ? 1 : 2;
    if (Remote(g)) SendSgr(g, code - '0');
  } else if (code >= 'a' && code <= 'z') {
    const ColourLetter& entry = LookUpLetter(code);
    int foreground = entry.colour;
    if (door.intensity == 1) foreground += 8;
    if (door.intensity == 2) foreground += 128;
    screen.SetForeground(foreground);
    if (Remote(g)) SendSgr(g, entry.ansi);
  } else if (code >= 'A' && code <= 'Z') {
    const ColourLetter& entry = LookUpLetter(code);
    screen.SetBackground(entry.colour);
    if (Remote(g)) SendSgr(g, entry.ansi + 10);
  }
}

void WriteMarkup(Game& g, const Text& text) {
  SessionClockCheck(g);
  bool code_pending = false;
  for (const std::uint8_t b : text) {
    if (b == kCodeByte) {
      code_pending = true;
    } else if (code_pending) {
      ApplyColourCode(g, b);
      code_pending = false;
    } else {
      EchoByte(g, b);
    }
  }
}

void WriteMarkupLine(Game& g, const Text& text) { WriteMarkup(g, text + "\r\n"); }

void WriteRaw(Game& g, const Text& text) {
  SessionClockCheck(g);
  for (const std::uint8_t b : text) EchoByte(g, b);
}

void WriteRawLine(Game& g, const Text& text) { WriteRaw(g, text + "\r\n"); }

void MoveCursor(Game& g, int column, int row) {
  if (Remote(g)) {
    SendText(g, Text("\033[") + NumToText(row) + ";" + NumToText(column) + "f");
  }
  g.screen().GotoXY(column, row);
}

void ClearScreen(Game& g) {
  if (Remote(g)) SendText(g, "\033[2J\033[H");
  g.screen().ClearWindow();
  DrawStatusBar(g);
}

void ClearLines(Game& g, int first, int last) {
  ScreenBuffer& screen = g.screen();
  const int column = screen.WhereX();
  const int row = screen.WhereY();
  for (int r = first; r <= last; ++r) {
    MoveCursor(g, 1, r);
    if (Remote(g)) SendText(g, "\033[K");
    for (int i = 0; i < 79; ++i) screen.PutByte(' ');
  }
  MoveCursor(g, column, row);
}

void LocalLine(Game& g, const Text& line) {
  ScreenBuffer& screen = g.screen();
  for (const std::uint8_t b : line + "\r\n") {
    screen.PutByte(b);
    Row24Guard(g);
  }
  g.platform.console().Notice(line.view());
}

}  // namespace morvek
