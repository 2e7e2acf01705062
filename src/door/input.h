// Key and line input: the caller's keys merged with the sysop's, the inactivity limit,
// carrier loss and the sysop chat.
#pragma once

#include <cstdint>

#include "door/keys.h"
#include "text/text.h"

namespace morvek {

struct Terminal;

// One key as the game reads it. The caller's cursor keys (ESC [ A-D and ESC O A-D) and the
// sysop's arrow keys (extended keys 48h, 50h, 4Dh, 4Bh) are kCursor, carrying the number-pad
// digit the screens take for that arrow: 8 up, 2 down, 6 right, 4 left. Any other escape
// sequence from the caller (function keys, Home and End, a terminal's replies) and any other
// local extended key is swallowed whole and is kNone. A lone ESC is ESC once no more of a
// sequence has come within kEscapeWaitMs.
enum class KeyKind { kByte, kCursor, kNone };
struct KeyPress {
  KeyKind kind = KeyKind::kNone;
  std::uint8_t key = 0;
};
inline constexpr int kEscapeWaitMs = 200;

// Waits for one key. With extended keys on, Alt-C runs SysopChat and gives the byte 0.
KeyPress GetKeyPress(Terminal& term, bool extended);
// GetKeyPress as one byte: a cursor key is its digit; a swallowed key is 1 with extended
// keys on (the value of a local extended key the game does not use) and 0 with them off.
std::uint8_t GetKey(Terminal& term, bool extended);
// Waits for Enter and drops every other key (with extended keys on, Alt-C still runs the
// sysop chat meanwhile).
void WaitForEnter(Terminal& term, bool extended);
// Reads keys (extended keys off, upper-cased, nothing echoed) until Y or N; Enter counts as
// Y when `enter_is_yes` is set and is dropped otherwise. True for Y.
bool AskYes(Terminal& term, bool enter_is_yes);
// One key that answers with a number (an amount, an item's number): GetKey with extended
// keys off, but a cursor key is no digit here and gives 0, like a key that means nothing.
std::uint8_t GetNumberKey(Terminal& term);
// A local key or a caller's byte is waiting.
bool KeyWaiting(Terminal& term);

// Backspace as terminals send it: 8, or DEL (127).
inline bool IsBackspace(std::uint8_t key) { return key == kBackspace || key == kDelete; }
// A byte a typed name or text may hold: printable ASCII or a CP437 glyph from 128 to 254,
// never a control byte.
inline bool IsTextByte(std::uint8_t key) {
  return (key >= 32 && key <= 126) || (key >= 128 && key <= 254);
}
// A line of at most max_length characters (the CR is not echoed).
Text ReadLine(Terminal& term, int max_length);
// The same with a-z upper-cased.
Text ReadLineUpper(Terminal& term, int max_length);
// A line whose characters are echoed as '*' (a password).
Text ReadHiddenLine(Terminal& term, int max_length);
// The sysop's chat with the caller, until the sysop presses ESC.
void SysopChat(Terminal& term);

}  // namespace morvek
