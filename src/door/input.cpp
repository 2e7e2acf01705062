#include "door/input.h"

#include <algorithm>
#include <optional>

#include "door/clock.h"
#include "door/fossil.h"
#include "door/helpers.h"
#include "door/markup.h"
#include "session/game.h"
#include "session/log.h"

namespace morvek {
namespace {

constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kAltC = 0x2E;
// The longest escape sequence taken from a caller; anything longer is swallowed up to here.
constexpr std::size_t kMaxSequence = 32;
// The chat keeps only the tail of a long line: the word wrap looks back 21 characters.
constexpr std::size_t kChatLineKeep = 80;

bool Remote(const Game& g) { return g.door.comm.RemoteMode; }

Text OneByte(std::uint8_t b) {
  Text t;
  t.PushBack(b);
  return t;
}

// Blocks until a key or a caller's byte may be waiting, the carrier may have gone, or the
// clock reads `until`; with no `until` (the chat) only input or a hang-up ends the wait.
void Wait(Game& g, const std::optional<LocalTime>& until) { g.platform.Idle(until, g.port.get()); }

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

bool ByteAhead(const Game& g) { return g.door.caller_byte_ahead >= 0; }

// The caller's next byte: the one read ahead, or the port's.
std::uint8_t TakeCallerByte(Game& g) {
  if (ByteAhead(g)) {
    const auto b = static_cast<std::uint8_t>(g.door.caller_byte_ahead);
    g.door.caller_byte_ahead = -1;
    return b;
  }
  return ReceiveByte(g);
}

// The next byte of an escape sequence, when one comes within kEscapeWaitMs (measured on the
// session clock) and the carrier holds.
std::optional<std::uint8_t> SequenceByte(Game& g) {
  const Text start = ClockStamp(g);
  for (;;) {
    if (ByteWaiting(g)) return ReceiveByte(g);
    if (!CarrierPresent(g)) return std::nullopt;
    if (EscapeWaitOver(MinutesBetween(start, ClockStamp(g)))) return std::nullopt;
    Wait(g, WhenDue(g.platform.clock().Now(), start, kEscapeWaitMs / 60000.0, EscapeWaitOver));
  }
}

bool IsFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
// Parameter (0-9 : ; < = > ?) and intermediate (space to /) bytes of a sequence.
bool IsInner(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }

// The caller's key after an ESC: ESC [ and ESC O begin a sequence, read up to its final
// byte. A byte that cannot belong to a sequence ends it and is kept for the next read, so a
// key typed after an ESC is not lost.
KeyPress DecodeEscape(Game& g) {
  const std::optional<std::uint8_t> introducer = SequenceByte(g);
  if (!introducer) return Byte(kEsc);
  if (*introducer != '[' && *introducer != 'O') {
    g.door.caller_byte_ahead = *introducer;
    return Byte(kEsc);
  }
  bool plain = true;  // no parameters: only then is A-D a cursor key
  for (std::size_t length = 2; length < kMaxSequence; ++length) {
    const std::optional<std::uint8_t> b = SequenceByte(g);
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
      g.door.caller_byte_ahead = *b;
      return Nothing();
    }
    plain = false;
  }
  return Nothing();
}

KeyPress LocalKey(Game& g, bool extended) {
  Keyboard& keyboard = g.platform.keyboard();
  const std::uint8_t key = keyboard.ReadKey();
  if (key != 0) return Byte(key);
  const std::uint8_t scan = keyboard.KeyWaiting() ? keyboard.ReadKey() : 0;
  if (const std::uint8_t digit = DigitOfScan(scan); digit != 0) {
    return {KeyKind::kCursor, digit};
  }
  if (extended && scan == kAltC) {
    SysopChat(g);
    return Byte(0);
  }
  return Nothing();
}

// `mask`, when not 0, is echoed in place of each typed character (a password).
Text ReadLineWith(Game& g, int max_length, bool upper, std::uint8_t mask = 0) {
  const std::size_t limit = max_length < 0 ? 0 : static_cast<std::size_t>(max_length);
  Text buffer;
  for (;;) {
    const KeyPress press = GetKeyPress(g, true);
    if (press.kind != KeyKind::kByte) continue;
    const std::uint8_t key = upper ? UpperKey(press.key) : press.key;
    if (key == kEnter) return buffer;
    if (IsTextByte(key)) {
      if (buffer.size() < limit) {
        buffer.PushBack(key);
        WriteRaw(g, OneByte(mask != 0 ? mask : key));
      }
    } else if (IsBackspace(key) && !buffer.empty()) {
      buffer.PopBack();
      WriteRaw(g, "\b \b");
    } else if (key == 0) {
      WriteRawLine(g, {});
      WriteRaw(g, mask != 0 ? Text::Repeat(mask, buffer.size()) : buffer);
    }
  }
}

// Moves the partial word at the end of the chat line to a new line.
void ChatWordWrap(Game& g, const Text& line) {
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
    for (std::size_t i = 0; i < n - space; ++i) WriteRaw(g, "\b \b");
    WriteRawLine(g, {});
    WriteMarkup(g, line.Sub(space));
  } else {
    WriteRawLine(g, {});
  }
}

void ChatAppend(Text& line, std::uint8_t b) {
  if (line.size() == Text::kMax) line = line.Sub(Text::kMax - kChatLineKeep);
  line.PushBack(b);
}

// One typed byte of the chat: shown (and sent when remote), kept in the line text.
void ChatByte(Game& g, Text& line, std::uint8_t b) {
  if (b == kEnter) {
    EchoByte(g, kEnter);
    EchoByte(g, kLf);
    line = {};
  } else if (IsBackspace(b)) {
    if (g.screen().WhereX() != 1) {
      WriteRaw(g, "\b \b");
      line.PopBack();
    }
  } else {
    EchoByte(g, b);
    ChatAppend(line, b);
  }
  if (g.screen().WhereX() == 78) ChatWordWrap(g, line);
  Row24Guard(g);
}

Text ChatBanner(Game& g, const Text& state) {
  return Text("\v1\vb───┤ \v1\vw") + g.login.sysop_name + state + "\v1\vb├───";
}

}  // namespace

void WaitForEnter(Game& g, bool extended) {
  while (GetKey(g, extended) != kEnter) {
  }
}

bool AskYes(Game& g, bool enter_is_yes) {
  for (;;) {
    const std::uint8_t key = UpperKey(GetKey(g, false));
    if (key == 'Y' || (enter_is_yes && key == kEnter)) return true;
    if (key == 'N') return false;
  }
}

KeyPress GetKeyPress(Game& g, bool extended) {
  Keyboard& keyboard = g.platform.keyboard();
  const Text start = ClockStamp(g);
  for (;;) {
    InactivityCheck(g, start);
    if (keyboard.KeyWaiting()) break;
    if (Remote(g) && (ByteAhead(g) || !CarrierPresent(g) || ByteWaiting(g))) break;
    // The sysop's own log-in (/L) has his keyboard for its only caller: when it has ended
    // (piped keys run out, the terminal hung up) nobody is left to answer.
    if (g.login.local_login && keyboard.AtEnd()) EndOnCarrierLoss(g, g.login.UserName);
    Wait(g, InactivityDeadline(g, start));
  }
  if (keyboard.KeyWaiting()) return LocalKey(g, extended);
  if (ByteAhead(g) || CarrierPresent(g)) {
    const std::uint8_t b = TakeCallerByte(g);
    return b == kEsc ? DecodeEscape(g) : Byte(b);
  }
  EndOnCarrierLoss(g, g.login.UserName);
}

std::uint8_t GetKey(Game& g, bool extended) {
  const KeyPress press = GetKeyPress(g, extended);
  if (press.kind == KeyKind::kNone) return extended ? 1 : 0;
  return press.key;
}

std::uint8_t GetNumberKey(Game& g) {
  const KeyPress press = GetKeyPress(g, false);
  return press.kind == KeyKind::kByte ? press.key : 0;
}

bool KeyWaiting(Game& g) {
  return g.platform.keyboard().KeyWaiting() || ByteAhead(g) || ByteWaiting(g);
}

Text ReadLine(Game& g, int max_length) { return ReadLineWith(g, max_length, false); }

Text ReadLineUpper(Game& g, int max_length) { return ReadLineWith(g, max_length, true); }

Text ReadHiddenLine(Game& g, int max_length) { return ReadLineWith(g, max_length, false, '*'); }

void SysopChat(Game& g) {
  Keyboard& keyboard = g.platform.keyboard();
  ClearScreen(g);
  WriteMarkupLine(g, ChatBanner(g, " Online "));
  WriteRawLine(g, {});
  WriteMarkup(g, "\v1\vg");
  bool caller_typed_last = false;
  Text line;
  for (;;) {
    if (Remote(g)) {
      while (!keyboard.KeyWaiting() && !ByteAhead(g) && !ByteWaiting(g) && CarrierPresent(g)) {
        Wait(g, std::nullopt);
      }
      if (!keyboard.KeyWaiting() && !ByteAhead(g) && !CarrierPresent(g)) {
        EndOnCarrierLoss(g, g.login.UserName);
      }
    } else {
      while (!keyboard.KeyWaiting()) {
        if (g.login.local_login && keyboard.AtEnd()) EndOnCarrierLoss(g, g.login.UserName);
        Wait(g, std::nullopt);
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
        WriteMarkup(g, "\v1\vg");
        caller_typed_last = false;
      }
      if (!Remote(g) && key == kEsc) break;
    } else {
      // The caller's cursor keys and other escape sequences type nothing; a lone ESC is
      // shown and sent like any other key.
      const std::uint8_t b = TakeCallerByte(g);
      const KeyPress press = b == kEsc ? DecodeEscape(g) : Byte(b);
      if (press.kind != KeyKind::kByte) continue;
      key = press.key;
      if (!caller_typed_last) {
        WriteMarkup(g, "\v1\vb \b");
        caller_typed_last = true;
      }
    }
    ChatByte(g, line, key);
    if (local && key == kEsc) break;
  }
  WriteRawLine(g, {});
  WriteMarkupLine(g, ChatBanner(g, " Offline "));
  WriteRawLine(g, {});
}

}  // namespace morvek
