// Key and line input: the caller's keys merged with the sysop's, the inactivity limit,
// carrier loss and the sysop chat.
#pragma once

#include <cstdint>

#include "door/keys.h"
#include "text/text.h"

namespace morvek {

struct Terminal;

// How long a lone ESC from the caller is held while more of an escape sequence may come:
// once that long has passed with no more of it, it is the Escape key.
inline constexpr int kEscapeWaitMs = 200;

// Waits for one key, the caller's or the sysop's. The caller's cursor keys (ESC [ A-D and
// ESC O A-D) and the sysop's arrows are Up, Down, Left and Right; any other escape sequence
// from the caller (function keys, Home and End, a terminal's replies), read whole, and any
// other extended key of the sysop's are Key::kUnused. With extended keys on, the sysop's
// Alt-C runs SysopChat and gives Key::kChatEnded; with them off it is unused too.
Key GetKey(Terminal& term, bool extended);
// Waits for Enter and drops every other key (with extended keys on, Alt-C still runs the
// sysop chat meanwhile).
void WaitForEnter(Terminal& term, bool extended);
// Reads keys (extended keys off, upper-cased, nothing echoed) until Y or N; Enter counts as
// Y when `enter_is_yes` is set and is dropped otherwise. True for Y.
bool AskYes(Terminal& term, bool enter_is_yes);
// A local key or a caller's byte is waiting.
bool KeyWaiting(Terminal& term);

// A line of at most max_length characters (the CR is not echoed).
Text ReadLine(Terminal& term, int max_length);
// The same with a-z upper-cased.
Text ReadLineUpper(Terminal& term, int max_length);
// A line whose characters are echoed as '*' (a password).
Text ReadHiddenLine(Terminal& term, int max_length);
// The sysop's chat with the caller, until the sysop presses ESC.
void SysopChat(Terminal& term);

}  // namespace morvek
