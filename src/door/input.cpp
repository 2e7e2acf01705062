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

bool EscapeWaitOver(double minutes) { return minutes * 60000.0 >= kEscapeWaitMs; }

KeyPress Byte(std::uint8_t b) { return {KeyKind::kByte, b}; }
KeyPress Nothing() { return {KeyKind::kNone, 0}; }

// The number-pad digit of an arrow: the final letter of a cursor key (A up, B down, C right,
// D left), or a PC scan code.
std::uint8_t DigitOfLetter(std::uint8_t letter) {
  switch (letter) {
    case 'A':
      return '8';
    case 'B':
      return '2';
    case 'C':
      return '6';
    case 'D':
      return '4';
    default:
      return 0;
  }
}

std::uint8_t DigitOfScan(std::uint8_t scan) {
  switch (scan) {
    case 0x48:
      return '8';
    case 0x50:
      return '2';
    case 0x4D:
      return '6';
    case 0x4B:
      return '4';
    default:
      return 0;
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
  const Text start = ClockStamp(term);
  for (;;) {
    if (ByteWaiting(term)) return ReceiveByte(term);
    if (!CarrierPresent(term)) return std::nullopt;
    if (EscapeWaitOver(MinutesBetween(start, ClockStamp(term)))) return std::nullopt;
    Wait(term, WhenDue(term.platform.clock().Now(), start, kEscapeWaitMs / 60000.0,
                       EscapeWaitOver));
  }
}

bool IsFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
// Parameter (0-9 : ; < = > ?) and intermediate (space to /) bytes of a sequence.
bool IsInner(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }

// The caller's key after an ESC: ESC [ and ESC O begin a sequence, read up to its final
// byte. A byte that cannot belong to a sequence ends it and is kept for the next read, so a
// key typed after an ESC is not lost.
KeyPress DecodeEscape(Terminal& term) {
  const std::optional<std::uint8_t> introducer = SequenceByte(term);
  if (!introducer) return Byte(kEsc);
  if (*introducer != '[' && *introducer != 'O') {
    term.door.caller_byte_ahead = *introducer;
    return Byte(kEsc);
  }
  bool plain = true;  // no parameters: only then is A-D a cursor key
  for (std::size_t length = 2; length < kMaxSequence; ++length) {
    const std::optional<std::uint8_t> b = SequenceByte(term);
    if (!b) return Nothing();
    // ESC [ [ A to ESC [ [ E: the function keys of the Linux console.
    if (*b == '[' && *introducer == '[' && length == 2) {
      plain = false;
      continue;
    }
    if (IsFinal(*b)) {
      const std::uint8_t digit = plain ? DigitOfLetter(*b) : 0;
      return digit != 0 ? KeyPress{KeyKind::kCursor, digit} : Nothing();
    }
    if (!IsInner(*b)) {
      term.door.caller_byte_ahead = *b;
      return Nothing();
    }
    plain = false;
  }
  return Nothing();
}

KeyPress LocalKey(Terminal& term, bool extended) {
  Keyboard& keyboard = term.platform.keyboard();
  const std::uint8_t key = keyboard.ReadKey();
  if (key != 0) return Byte(key);
  const std::uint8_t scan = keyboard.KeyWaiting() ? keyboard.ReadKey() : 0;
  if (const std::uint8_t digit = DigitOfScan(scan); digit != 0) {
    return {KeyKind::kCursor, digit};
  }
  if (extended && scan == kAltC) {
    SysopChat(term);
    return Byte(0);
  }
  return Nothing();
}

// `mask`, when not 0, is echoed in place of each typed character (a password).
Text ReadLineWith(Terminal& term, int max_length, bool upper, std::uint8_t mask = 0) {
  const std::size_t limit = max_length < 0 ? 0 : static_cast<std::size_t>(max_length);
  Text buffer;
  for (;;) {
    const KeyPress press = GetKeyPress(term, true);
    if (press.kind != KeyKind::kByte) continue;
    const std::uint8_t key = upper ? UpperKey(press.key) : press.key;
    if (key == kEnter) return buffer;
    if (IsTextByte(key)) {
      if (buffer.size() < limit) {
        buffer.PushBack(key);
        WriteRaw(term, OneByte(mask != 0 ? mask : key));
      }
    } else if (IsBackspace(key) && !buffer.empty()) {
      buffer.PopBack();
      WriteRaw(term, "\b \b");
    } else if (key == 0) {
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
  if (b == kEnter) {
    EchoByte(term, kEnter);
    EchoByte(term, kLf);
    line = {};
  } else if (IsBackspace(b)) {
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

Text ChatBanner(Terminal& term, const Text& state) {
  return Text("\v1\vb───┤ \v1\vw") + term.login.SysopName + state + "\v1\vb├───";
}

}  // namespace

void WaitForEnter(Terminal& term, bool extended) {
  while (GetKey(term, extended) != kEnter) {
  }
}

bool AskYes(Terminal& term, bool enter_is_yes) {
  for (;;) {
    const std::uint8_t key = UpperKey(GetKey(term, false));
    if (key == 'Y' || (enter_is_yes && key == kEnter)) return true;
    if (key == 'N') return false;
  }
}

KeyPress GetKeyPress(Terminal& term, bool extended) {
  Keyboard& keyboard = term.platform.keyboard();
  const auto ready = [&] {
    return keyboard.KeyWaiting() ||
           (Remote(term) && (ByteAhead(term) || !CarrierPresent(term) || ByteWaiting(term)));
  };
  // What is there already is taken without a look at the clock: no time has passed for the
  // inactivity limit, and keys typed ahead (or a flood of them) cost little each.
  if (!ready()) {
    const Text start = ClockStamp(term);
    for (;;) {
      InactivityCheck(term, start);
      if (ready()) break;
      // The sysop's own log-in (/L) has his keyboard for its only caller: when it has ended
      // (piped keys run out, the terminal hung up) nobody is left to answer.
      if (term.login.LocalLogin && keyboard.AtEnd()) EndLine(LineEnd::kCarrierLoss);
      Wait(term, InactivityDeadline(term, start));
    }
  }
  if (keyboard.KeyWaiting()) return LocalKey(term, extended);
  if (ByteAhead(term) || CarrierPresent(term)) {
    const std::uint8_t b = TakeCallerByte(term);
    return b == kEsc ? DecodeEscape(term) : Byte(b);
  }
  EndLine(LineEnd::kCarrierLoss);
}

std::uint8_t GetKey(Terminal& term, bool extended) {
  const KeyPress press = GetKeyPress(term, extended);
  if (press.kind == KeyKind::kNone) return extended ? 1 : 0;
  return press.key;
}

std::uint8_t GetNumberKey(Terminal& term) {
  const KeyPress press = GetKeyPress(term, false);
  return press.kind == KeyKind::kByte ? press.key : 0;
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
      if (!Remote(term) && key == kEsc) break;
    } else {
      // The caller's cursor keys and other escape sequences type nothing; a lone ESC is
      // shown and sent like any other key.
      const std::uint8_t b = TakeCallerByte(term);
      const KeyPress press = b == kEsc ? DecodeEscape(term) : Byte(b);
      if (press.kind != KeyKind::kByte) continue;
      key = press.key;
      if (!caller_typed_last) {
        WriteMarkup(term, "\v1\vb \b");
        caller_typed_last = true;
      }
    }
    ChatByte(term, line, key);
    if (local && key == kEsc) break;
  }
  WriteRawLine(term, {});
  WriteMarkupLine(term, ChatBanner(term, " Offline "));
  WriteRawLine(term, {});
}

}  // namespace morvek
