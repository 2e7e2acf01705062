// Keys as the door hands them to the game: a byte that was typed, or a named key.
#pragma once

#include <cstdint>
#include <optional>

namespace morvek {

// The control bytes that keys arrive as.
namespace ascii {
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kCr = 13;
inline constexpr std::uint8_t kEsc = 27;
inline constexpr std::uint8_t kDel = 127;
}  // namespace ascii

// Upper-cases a-z; every other byte stays as it is.
inline constexpr std::uint8_t UpperKey(std::uint8_t key) {
  return (key >= 'a' && key <= 'z') ? static_cast<std::uint8_t>(key - 'a' + 'A') : key;
}

// One key read by the door. The keys a screen reacts to by name (Enter, Backspace, Escape,
// the cursor keys) are named, whichever bytes or scan code brought them; every other typed
// byte (a printable key, or a control byte without a name here) is itself. A screen compares
// a key with a character as `key == 'Q'`.
class Key {
 public:
  // Named keys lie above the byte range, so that no byte is ever taken for one.
  enum Named : std::uint16_t {
    kEnter = 0x100,
    kBackspace,
    kEscape,
    kUp,
    kDown,
    kLeft,
    kRight,
    // A key the game has no use for: a function key, Home, End, any other escape sequence
    // or report from the caller's terminal, any other extended key of the sysop's keyboard.
    kUnused,
    // No key: the sysop's chat has just ended, and the screen it cleared is to be drawn
    // again.
    kChatEnded,
  };

  constexpr Key(Named named) : code_(named) {}  // NOLINT: a named key is a key
  // A character, as the screens' rules name keys: Key('Q'), Key('8').
  constexpr Key(char c) : code_(Classify(static_cast<std::uint8_t>(c))) {}  // NOLINT
  // A byte read from the caller or the keyboard becomes a key through OfByte.
  Key(int) = delete;

  // The key a typed byte stands for: CR is Enter, 8 and DEL are Backspace, ESC is Escape;
  // every other byte is itself.
  static constexpr Key OfByte(std::uint8_t b) { return Key(Raw{}, Classify(b)); }

  // The key as one number, for a switch: a byte's own value (`case 'A':`), or a Named value
  // (`case Key::kEnter:`).
  constexpr std::uint16_t code() const { return code_; }
  // The byte of a key that is one; none for a named key.
  constexpr std::optional<std::uint8_t> byte() const {
    if (code_ > 0xFF) return std::nullopt;
    return static_cast<std::uint8_t>(code_);
  }
  // The key with a-z upper-cased; every other key as it is.
  constexpr Key Upper() const {
    return code_ > 0xFF ? *this : Key(Raw{}, UpperKey(static_cast<std::uint8_t>(code_)));
  }
  // A key that types a character into a name or a text: printable ASCII or a CP437 glyph
  // from 128 to 254, never a control byte.
  constexpr bool IsText() const {
    return (code_ >= 32 && code_ <= 126) || (code_ >= 128 && code_ <= 254);
  }
  // A key after which a screen draws itself again: the end of a sysop chat, and a NUL byte
  // from the caller, which the screens take alike (as they always have).
  constexpr bool Redraws() const { return code_ == kChatEnded || code_ == 0; }

  constexpr bool operator==(const Key&) const = default;

 private:
  struct Raw {};
  constexpr Key(Raw, std::uint16_t code) : code_(code) {}
  static constexpr std::uint16_t Classify(std::uint8_t b) {
    switch (b) {
      case ascii::kCr:
        return kEnter;
      case ascii::kBackspace:
      case ascii::kDel:
        return kBackspace;
      case ascii::kEsc:
        return kEscape;
      default:
        return b;
    }
  }

  std::uint16_t code_;
};

}  // namespace morvek
