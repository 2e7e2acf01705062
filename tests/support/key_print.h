// How a failing test shows a key: its name, or the byte it is.
#pragma once

#include <ostream>

#include "door/keys.h"

namespace morvek {

// Writes a key as readable text for test output; it stands in namespace morvek because GoogleTest
// finds PrintTo by argument-dependent lookup.
inline void PrintTo(const Key& key, std::ostream* out) {
  switch (key.code()) {
    case Key::kEnter:
      *out << "Enter";
      return;
    case Key::kBackspace:
      *out << "Backspace";
      return;
    case Key::kEscape:
      *out << "Escape";
      return;
    case Key::kUp:
      *out << "Up";
      return;
    case Key::kDown:
      *out << "Down";
      return;
    case Key::kLeft:
      *out << "Left";
      return;
    case Key::kRight:
      *out << "Right";
      return;
    case Key::kUnused:
      *out << "an unused key";
      return;
    case Key::kChatEnded:
      *out << "the end of a chat";
      return;
    default:
      break;
  }
  // A key without a named case above must hold a byte. As an int it prints as a number: 65 gives
  // 'A', 7 gives byte 7.
  const int b = *key.byte();
  if (b >= 32 && b <= 126) {
    *out << '\'' << static_cast<char>(b) << '\'';
  } else {
    *out << "byte " << b;
  }
}

}  // namespace morvek
