#include "door/input.h"

#include <algorithm>
#include <optional>

#include "door/clock.h"
#include "door/port.h"
#include "door/helpers.h"
#include "door/markup.h"
#include "door/terminal.h"

namespace morvek {
namespace {

constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kAltC = 0x2E;
// The longest escape sequence taken from a caller; anything longer is swallowed up to here.
constexpr std::size_t kMaxSequence = 32;
// The chat keeps only the tail of a long line: the word wrap looks back 21 characters.
constexpr std::size_t kChatLineKeep = 80;

bool Remote(const Terminal& term) { return term.door.comm.RemoteMode; }

Text OneByte(std::uint8_t b) {
  Text t;
  t.PushBack(b);
  return t;
}

// Blocks until a key or a caller's byte may be waiting, the carrier may have gone, or the
// clock reads `until`; with no `until` (the chat) only input or a hang-up ends the wait.
void Wait(Terminal& term, const std::optional<LocalTime>& until) {
  term.platform.Idle(until, term.port.get());
}

constexpr Hundredths kEscapeWait{kEscapeWaitMs / 10};

// The cursor key a sequence's final letter names: A up, B down, C right, D left.
Key CursorKeyOfFinal(std::uint8_t letter) {
  switch (letter) {
    case 'A':
      return Key::kUp;
    case 'B':
      return Key::kDown;
    case 'C':
      return Key::kRight;
    case 'D':
      return Key::kLeft;
    default:
      return Key::kUnused;
  }
}

// The sysop's arrow keys by their PC scan codes; any other extended key is unused.
Key CursorKeyOfScan(std::uint8_t scan) {
  switch (scan) {
    case 0x48:
      return Key::kUp;
    case 0x50:
      return Key::kDown;
    case 0x4D:
      return Key::kRight;
    case 0x4B:
      return Key::kLeft;
    default:
      return Key::kUnused;
  }
}

bool ByteAhead(const Terminal& term) { return term.door.caller_byte_ahead >= 0; }

// The caller's next byte: the one read ahead, or the port's.
std::uint8_t TakeCallerByte(Terminal& term) {
  if (ByteAhead(term)) {
    const auto b = static_cast<std::uint8_t>(term.door.caller_byte_ahead);
    term.door.caller_byte_ahead = -1;
    return b;
  }
  return ReceiveByte(term);
}

// The next byte of an escape sequence, when one comes within kEscapeWaitMs (measured on the
// session clock) and the carrier holds.
std::optional<std::uint8_t> SequenceByte(Terminal& term) {
  Clock& clock = term.platform.clock();
  const LocalTime start = clock.Now();
  for (;;) {
    if (ByteWaiting(term)) return ReceiveByte(term);
    if (!CarrierPresent(term)) return std::nullopt;
    const LocalTime now = clock.Now();
    if (TimeBetween(start, now) >= kEscapeWait) return std::nullopt;
    Wait(term, WhenDue(now, start, kEscapeWait));
  }
}

bool IsFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
// Parameter (0-9 : ; < = > ?) and intermediate (space to /) bytes of a sequence.
bool IsInner(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }

// The caller's key after an ESC: ESC [ and ESC O begin a sequence, read up to its final
// byte. A byte that cannot belong to a sequence ends it and is kept for the next read, so a
// key typed after an ESC is not lost.
Key DecodeEscape(Terminal& term) {
  const std::optional<std::uint8_t> introducer = SequenceByte(term);
  if (!introducer) return Key::kEscape;
  if (*introducer != '[' && *introducer != 'O') {
    term.door.caller_byte_ahead = *introducer;
    return Key::kEscape;
  }
  bool plain = true;  // no parameters: only then is A-D a cursor key
  for (std::size_t length = 2; length < kMaxSequence; ++length) {
    const std::optional<std::uint8_t> b = SequenceByte(term);
    if (!b) return Key::kUnused;
    // ESC [ [ A to ESC [ [ E: the function keys of the Linux console.
    if (*b == '[' && *introducer == '[' && length == 2) {
      plain = false;
      continue;
    }
    if (IsFinal(*b)) return plain ? CursorKeyOfFinal(*b) : Key::kUnused;
    if (!IsInner(*b)) {
      term.door.caller_byte_ahead = *b;
      return Key::kUnused;
    }
    plain = false;
  }
  return Key::kUnused;
}

// The caller's next key: a byte, or what an ESC begins.
Key CallerKey(Terminal& term) {
  const std::uint8_t b = TakeCallerByte(term);
  return b == ascii::kEsc ? DecodeEscape(term) : Key::OfByte(b);
}

// The sysop's next key: a byte, or an extended key (0 and its scan code).
Key LocalKey(Terminal& term, bool extended) {
  Keyboard& keyboard = term.platform.keyboard();
  const std::uint8_t key = keyboard.ReadKey();
  if (key != 0) return Key::OfByte(key);
  const std::uint8_t scan = keyboard.KeyWaiting() ? keyboard.ReadKey() : 0;
  if (extended && scan == kAltC) {
    SysopChat(term);
    return Key::kChatEnded;
  }
  return CursorKeyOfScan(scan);
}

// `mask`, when not 0, is echoed in place of each typed character (a password).
Text ReadLineWith(Terminal& term, int max_length, bool upper, std::uint8_t mask = 0) {
  const std::size_t limit = max_length < 0 ? 0 : static_cast<std::size_t>(max_length);
  Text buffer;
  for (;;) {
    const Key typed = GetKey(term, true);
    const Key key = upper ? typed.Upper() : typed;
    if (key == Key::kEnter) return buffer;
    if (key.IsText()) {
      if (buffer.size() < limit) {
        const std::uint8_t b = *key.byte();
        buffer.PushBack(b);
        WriteRaw(term, OneByte(mask != 0 ? mask : b));
      }
    } else if (key == Key::kBackspace && !buffer.empty()) {
      buffer.PopBack();
      WriteRaw(term, "\b \b");
    } else if (key.Redraws()) {
      WriteRawLine(term, {});
      WriteRaw(term, mask != 0 ? Text::Repeat(mask, buffer.size()) : buffer);
    }
  }
}

// Moves the partial word at the end of the chat line to a new line.
void ChatWordWrap(Terminal& term, const Text& line) {
  const std::size_t n = line.size();
  std::size_t space = 0;  // 1-based position, 0 when none
  if (n >= 20) {
    for (std::size_t p = n; p >= 1 && p + 20 >= n; --p) {
      if (line[p - 1] == ' ') {
        space = p;
        break;
      }
    }
  }
  if (space != 0 && space < n) {
    for (std::size_t i = 0; i < n - space; ++i) WriteRaw(term, "\b \b");
    WriteRawLine(term, {});
    WriteMarkup(term, line.Sub(space));
  } else {
    WriteRawLine(term, {});
  }
}

void ChatAppend(Text& line, std::uint8_t b) {
  if (line.size() == Text::kMax) line = line.Sub(Text::kMax - kChatLineKeep);
  line.PushBack(b);
}

// One typed byte of the chat: shown (and sent when remote), kept in the line text.
void ChatByte(Terminal& term, Text& line, std::uint8_t b) {
  if (b == ascii::kCr) {
    EchoByte(term, ascii::kCr);
    EchoByte(term, kLf);
    line = {};
  } else if (b == ascii::kBackspace || b == ascii::kDel) {
    if (term.screen().WhereX() != 1) {
      WriteRaw(term, "\b \b");
      line.PopBack();
    }
  } else {
    EchoByte(term, b);
    ChatAppend(line, b);
  }
  if (term.screen().WhereX() == 78) ChatWordWrap(term, line);
  Row24Guard(term);
}

// What a caller's key types in the chat: its byte, or the byte of Enter, Backspace or
// Escape. Cursor keys and other sequences type nothing.
std::optional<std::uint8_t> ChatByteOf(Key key) {
  if (key == Key::kEnter) return ascii::kCr;
  if (key == Key::kBackspace) return ascii::kBackspace;
  if (key == Key::kEscape) return ascii::kEsc;
  return key.byte();
}

Text ChatBanner(Terminal& term, const Text& state) {
  return Text("\v1\vb───┤ \v1\vw") + term.login.SysopName + state + "\v1\vb├───";
}

}  // namespace

void WaitForEnter(Terminal& term, bool extended) {
  while (GetKey(term, extended) != Key::kEnter) {
  }
}

bool AskYes(Terminal& term, bool enter_is_yes) {
  for (;;) {
    const Key key = GetKey(term, false).Upper();
    if (key == 'Y' || (enter_is_yes && key == Key::kEnter)) return true;
    if (key == 'N') return false;
  }
}

Key GetKey(Terminal& term, bool extended) {
  Keyboard& keyboard = term.platform.keyboard();
  const auto ready = [&] {
    return keyboard.KeyWaiting() ||
           (Remote(term) && (ByteAhead(term) || !CarrierPresent(term) || ByteWaiting(term)));
  };
  // What is there already is taken without a look at the clock: no time has passed for the
  // inactivity limit, and keys typed ahead (or a flood of them) cost little each.
  // Otherwise the port and the keyboard are looked at once after each wait, the carrier
  // among them, and not again before the next.
  if (!ready()) {
    const LocalTime start = term.platform.clock().Now();
    for (;;) {
      // The sysop's own log-in (/L) has his keyboard for its only caller: when it has ended
      // (piped keys run out, the terminal hung up) nobody is left to answer.
      if (term.login.LocalLogin && keyboard.AtEnd()) EndLine(LineEnd::kCarrierLoss);
      Wait(term, InactivityDeadline(term, start));
      InactivityCheck(term, start);
      if (ready()) break;
    }
  }
  if (keyboard.KeyWaiting()) return LocalKey(term, extended);
  if (ByteAhead(term) || CarrierPresent(term)) return CallerKey(term);
  EndLine(LineEnd::kCarrierLoss);
}

bool KeyWaiting(Terminal& term) {
  return term.platform.keyboard().KeyWaiting() || ByteAhead(term) || ByteWaiting(term);
}

Text ReadLine(Terminal& term, int max_length) { return ReadLineWith(term, max_length, false); }

Text ReadLineUpper(Terminal& term, int max_length) { return ReadLineWith(term, max_length, true); }

Text ReadHiddenLine(Terminal& term, int max_length) {
  return ReadLineWith(term, max_length, false, '*');
}

void SysopChat(Terminal& term) {
  Keyboard& keyboard = term.platform.keyboard();
  ClearScreen(term);
  WriteMarkupLine(term, ChatBanner(term, " Online "));
  WriteRawLine(term, {});
  WriteMarkup(term, "\v1\vg");
  bool caller_typed_last = false;
  Text line;
  for (;;) {
    if (Remote(term)) {
      while (!keyboard.KeyWaiting() && !ByteAhead(term) && !ByteWaiting(term) &&
             CarrierPresent(term)) {
        Wait(term, std::nullopt);
      }
      if (!keyboard.KeyWaiting() && !ByteAhead(term) && !CarrierPresent(term)) {
        EndLine(LineEnd::kCarrierLoss);
      }
    } else {
      while (!keyboard.KeyWaiting()) {
        if (term.login.LocalLogin && keyboard.AtEnd()) EndLine(LineEnd::kCarrierLoss);
        Wait(term, std::nullopt);
      }
    }
    const bool local = keyboard.KeyWaiting();
    std::uint8_t key;
    if (local) {
      key = keyboard.ReadKey();
      // The sysop's extended keys (arrows, function keys) type nothing.
      if (key == 0) {
        if (keyboard.KeyWaiting()) keyboard.ReadKey();
        continue;
      }
      if (caller_typed_last) {
        WriteMarkup(term, "\v1\vg");
        caller_typed_last = false;
      }
      if (!Remote(term) && key == ascii::kEsc) break;
    } else {
      // A lone ESC is shown and sent like any other key.
      const std::optional<std::uint8_t> typed = ChatByteOf(CallerKey(term));
      if (!typed) continue;
      key = *typed;
      if (!caller_typed_last) {
        WriteMarkup(term, "\v1\vb \b");
        caller_typed_last = true;
      }
    }
    ChatByte(term, line, key);
    if (local && key == ascii::kEsc) break;
  }
  WriteRawLine(term, {});
  WriteMarkupLine(term, ChatBanner(term, " Offline "));
  WriteRawLine(term, {});
}

}  // namespace morvek
