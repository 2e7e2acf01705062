// Key and line input: the caller's keys merged with the sysop's, the inactivity limit,
// carrier loss and the sysop chat.
#pragma once

#include <cstdint>

#include "door/text.h"

namespace morvek {

struct Game;

// Waits for one key. With extended keys on: Alt-C runs SysopChat and returns 0, another
// local extended key returns 1.
std::uint8_t GetKey(Game& g, bool extended);
// A line of at most max_length characters (the CR is not echoed).
Text ReadLine(Game& g, int max_length);
// The same with a-z upper-cased.
Text ReadLineUpper(Game& g, int max_length);
// A line whose characters are echoed as '*' (a password).
Text ReadHiddenLine(Game& g, int max_length);
// The sysop's chat with the caller, until the sysop presses ESC.
void SysopChat(Game& g);

// Upper-cases a-z.
std::uint8_t UpperKey(std::uint8_t key);

}  // namespace morvek
