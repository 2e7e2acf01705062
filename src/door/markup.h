// Markup output: every screen is written here, on the local screen and, for a remote
// caller, as ANSI on the comm port.
#pragma once

#include "text/text.h"

namespace morvek {

struct Terminal;

// Writes `text` as markup (0x0B introduces a colour code); no line end.
void WriteMarkup(Terminal& term, const Text& text);
// WriteMarkup of text + CR LF (the joined text is cut at 255 bytes).
void WriteMarkupLine(Terminal& term, const Text& text);
// Writes `text` with no code interpretation; no line end.
void WriteRaw(Terminal& term, const Text& text);
// WriteRaw of text + CR LF.
void WriteRawLine(Terminal& term, const Text& text);
// Cursor to (column, row), 1-based: ESC[row;colf to the caller, the local window's position.
void MoveCursor(Terminal& term, int column, int row);
// ESC[2J ESC[H to the caller (a clear that homes the cursor on every terminal); clears the
// local window and redraws the status bar.
void ClearScreen(Terminal& term);
// Erases rows first..last (ESC[K to the caller, 79 spaces locally), then restores the cursor.
void ClearLines(Terminal& term, int first, int last);

// One byte to the local screen and, when remote, to the caller; then the row-24 guard.
// Used by the screen-file typer and the chat, which write bytes outside WriteRaw.
void EchoByte(Terminal& term, std::uint8_t b);
// The row-24 guard of the local screen (none on a plain terminal).
void Row24Guard(Terminal& term);
// Applies one colour code character to the local screen and, when remote, sends its
// sequence (used by the markup writer).
void ApplyColourCode(Terminal& term, std::uint8_t code);

// A plain-text line on the local screen only (start-up messages), also handed to the
// console as a notice for a headless sysop.
void LocalLine(Terminal& term, const Text& line);

}  // namespace morvek
