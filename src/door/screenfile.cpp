#include "door/screenfile.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/port.h"
#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "door/terminal.h"
#include "platform/random.h"

namespace morvek {
namespace {

constexpr std::uint8_t kLf = 10;
// An escape sequence with no final letter within this many bytes is broken: what was read is
// passed on to the caller unchanged and the screen file goes on as text.
constexpr std::size_t kMaxSequence = 64;

bool IsLetter(std::uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// Reads the screen file a byte at a time.
struct Cursor {
  const std::string& bytes;
  std::size_t next = 0;
  bool AtEnd() const { return next >= bytes.size(); }
  std::uint8_t Take() { return static_cast<std::uint8_t>(bytes[next++]); }
};

// The file goes on with a cursor position (ESC [ row ; column H or f).
bool PositionFollows(const Cursor& file) {
  const std::string& b = file.bytes;
  std::size_t i = file.next;
  if (i + 1 >= b.size() || b[i] != '\033' || b[i + 1] != '[') return false;
  for (i += 2; i < b.size() && ((b[i] >= '0' && b[i] <= '9') || b[i] == ';'); ++i) {
  }
  return i < b.size() && (b[i] == 'H' || b[i] == 'f');
}

// Acts on one finished sequence on the local screen.
void ApplySequence(Terminal& term, std::uint8_t final_letter, const std::array<std::uint8_t, 3>& p,
                   int column, int row) {
  ScreenBuffer& screen = term.screen();
  DoorState& door = term.door;
  int n = p[0];
  if (final_letter >= 'A' && final_letter <= 'D' && n == 0) n = 1;
  switch (final_letter) {
    case 'A':
      screen.GotoXY(column, row - n);
      break;
    case 'B':
      screen.GotoXY(column, row + n);
      break;
    case 'C':
      screen.GotoXY(column + n, row);
      break;
    case 'D':
      screen.GotoXY(column - n, row);
      break;
    case 'H':
    case 'f':
      screen.GotoXY(p[1], p[0]);
      break;
    case 'J':
      screen.ClearWindow();
      break;
    case 'K':
      for (int c = screen.WhereX(); c <= 79; ++c) screen.PutByte(' ');
      break;
    case 's':
      door.saved_column = column;
      door.saved_row = row;
      break;
    case 'u':
      screen.GotoXY(door.saved_column, door.saved_row);
      break;
    case 'm':
      for (std::size_t k = 0; k < p.size(); ++k) {
        const int value = p[k];
        if (value == 0 && k == 0) {
          door.intensity = 0;
          door.ansi_foreground = 7;
          screen.SetBackground(0);
          screen.SetForeground(7);
        } else if (value == 1) {
          door.intensity = 1;
          screen.SetForeground(DoorState::kBrightColours[door.ansi_foreground]);
        } else if (value >= 30 && value <= 37) {
          door.ansi_foreground = value - 30;
          const auto& row_of_colours =
              door.intensity == 1 ? DoorState::kBrightColours : DoorState::kNormalColours;
          screen.SetForeground(row_of_colours[door.ansi_foreground]);
        } else if (value >= 40 && value <= 47) {
          screen.SetBackground(DoorState::kNormalColours[value - 40]);
        }
      }
      break;
    default:
      break;
  }
}

// Entered after an ESC of the file: reads the sequence, acts on it locally and passes it on
// to a remote caller. Returns false when the file ended inside the sequence.
bool InterpretSequence(Terminal& term, Cursor& file) {
  const int column = term.screen().WhereX();
  const int row = term.screen().WhereY();
  std::string text(1, static_cast<char>(ascii::kEsc));
  std::array<std::uint8_t, 3> parameters{};
  std::size_t index = 0;
  std::uint8_t final_letter = 0;
  while (!file.AtEnd() && text.size() < kMaxSequence) {
    const std::uint8_t b = file.Take();
    text.push_back(static_cast<char>(b));
    if (IsLetter(b)) {
      final_letter = b;
      break;
    }
    if (b >= '0' && b <= '9') {
      if (index < parameters.size()) {
        parameters[index] = static_cast<std::uint8_t>(parameters[index] * 10 + (b - '0'));
      }
    } else if (b == ';') {
      ++index;
    }
  }
  if (final_letter != 0) ApplySequence(term, final_letter, parameters, column, row);
  if (term.door.comm.RemoteMode) {
    for (const char c : text) SendByte(term, static_cast<std::uint8_t>(c));
    // Many terminals leave the cursor where it was on ESC[2J: the file's clear homes it, as
    // it does on the local screen, unless the file places the cursor itself next.
    if (text == "\033[2J" && !PositionFollows(file)) {
      for (const char c : std::string_view("\033[H")) SendByte(term, static_cast<std::uint8_t>(c));
    }
  }
  return final_letter != 0 || !file.AtEnd();
}

// The [ENTER] pause at the end of a page. A remote caller sees it where his cursor stands,
// and the seven erasing backspaces put his cursor back there; the moves to column 70 and
// back are the local screen's only. (The local text window has 23 rows and the caller's
// screen 25: once a file has scrolled them, the local row is not the caller's, and sending
// the move back would put the caller's cursor on a line already shown.)
void PagePause(Terminal& term, int page_length) {
  ScreenBuffer& screen = term.screen();
  const int column = screen.WhereX();
  const int row = screen.WhereY();
  const bool remote = term.door.comm.RemoteMode;
  if (remote) {
    screen.GotoXY(70, page_length + 1);
    WriteMarkup(term, "[ENTER]");
  } else {
    MoveCursor(term, 70, page_length + 1);
    WriteRaw(term, "[ENTER]");
  }
  WaitForEnter(term, true);
  for (int i = 0; i < 7; ++i) WriteRaw(term, "\b \b");
  if (remote) {
    screen.GotoXY(column, row);
  } else {
    MoveCursor(term, column, row);
  }
}

}  // namespace

void ShowTextFile(Terminal& term, const Text& path, int page_length) {
  // A file that cannot be opened for reading (absent, a directory, no permission) is
  // reported to the caller as missing and the session goes on.
  const std::optional<std::string> content =
      FileExists(term, path) ? term.files().ReadAll(path.view()) : std::nullopt;
  if (!content) {
    WriteRawLine(term, path + " is missing, please report to SYSOP!");
    return;
  }
  const bool remote = term.door.comm.RemoteMode;
  Cursor file{*content};
  int line = 1;
  while (!file.AtEnd()) {
    if (remote && KeyWaiting(term) && GetKey(term, false) == ' ') {
      WriteRawLine(term, {});
      WriteMarkupLine(term, "\v0\vX\vb[\v1\vcABORTED\v0\vb]");
      return;
    }
    const std::uint8_t b = file.Take();
    if (b == ascii::kEsc) {
      if (!InterpretSequence(term, file)) return;
      continue;
    }
    if (remote && !CarrierPresent(term)) EndLine(LineEnd::kCarrierLoss);
    EchoByte(term, b);
    if (b != kLf) continue;
    // The page goes out in one piece at its pause or at the end of the file (the next wait
    // flushes the port); the caller's keys are still looked at before every byte.
    if (++line == page_length) {
      PagePause(term, page_length);
      line = 1;
    }
  }
}

void ShowScreenAndWait(Terminal& term, const Text& path) {
  ShowTextFile(term, path, 22);
  WriteMarkup(term, Text::Repeat(' ', 69) + "\v0\vb[\v1\vcENTER\v0\vb]");
  WaitForEnter(term, true);
}

Text PickTextLine(Terminal& term, Random& random, const Text& path, int n) {
  const std::optional<std::vector<std::string>> lines =
      FileExists(term, path) ? ReadTextLines(term.files(), path.view()) : std::nullopt;
  if (!lines) return Text("SEVERE ERROR!  Report to SYSOP! ") + path + "not found!";
  std::size_t wanted = n > 0 ? static_cast<std::size_t>(n) : 0;
  if (n == 0) wanted = 1 + static_cast<std::size_t>(random(static_cast<int>(lines->size())));
  if (wanted == 0 || wanted > lines->size()) return {};
  return Text::Bytes((*lines)[wanted - 1]);
}

}  // namespace morvek
