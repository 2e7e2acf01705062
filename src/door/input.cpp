#include "door/input.h"

#include "door/clock.h"
#include "door/fossil.h"
#include "door/helpers.h"
#include "door/markup.h"
#include "session/game.h"
#include "session/log.h"

namespace morvek {
namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kAltC = 0x2E;
constexpr int kWaitMs = 100;
// The chat keeps only the tail of a long line: the word wrap looks back 21 characters.
constexpr std::size_t kChatLineKeep = 80;

bool Remote(const Game& g) { return g.door.comm.RemoteMode; }

Text OneByte(std::uint8_t b) {
  Text t;
  t.PushBack(b);
  return t;
}

void Wait(Game& g) { g.platform.Idle(kWaitMs, g.port.get()); }

// `mask`, when not 0, is echoed in place of each typed character (a password).
Text ReadLineWith(Game& g, int max_length, bool upper, std::uint8_t mask = 0) {
  const std::size_t limit = max_length < 0 ? 0 : static_cast<std::size_t>(max_length);
  Text buffer;
  for (;;) {
    std::uint8_t key = GetKey(g, true);
    if (upper) key = UpperKey(key);
    if (key == kCr) return buffer;
    if (key >= 28 && key <= 254) {
      if (buffer.size() < limit) {
        buffer.PushBack(key);
        WriteRaw(g, OneByte(mask != 0 ? mask : key));
      }
    } else if (key == kBackspace && !buffer.empty()) {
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
  if (b == kCr) {
    EchoByte(g, kCr);
    EchoByte(g, kLf);
    line = {};
  } else if (b == kBackspace) {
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

std::uint8_t UpperKey(std::uint8_t key) {
  return (key >= 'a' && key <= 'z') ? key - 'a' + 'A' : key;
}

std::uint8_t GetKey(Game& g, bool extended) {
  Keyboard& keyboard = g.platform.keyboard();
  const Text start = ClockStamp(g);
  for (;;) {
    InactivityCheck(g, start);
    if (keyboard.KeyWaiting()) break;
    if (Remote(g) && (!CarrierPresent(g) || ByteWaiting(g))) break;
    // The sysop's own log-in (/L) has his keyboard for its only caller: when it has ended
    // (piped keys run out, the terminal hung up) nobody is left to answer.
    if (g.login.local_login && keyboard.AtEnd()) EndOnCarrierLoss(g, g.login.UserName);
    Wait(g);
  }
  if (keyboard.KeyWaiting()) {
    const std::uint8_t key = keyboard.ReadKey();
    if (!extended || key != 0) return key;
    const std::uint8_t scan = keyboard.KeyWaiting() ? keyboard.ReadKey() : 0;
    if (scan != kAltC) return 1;
    SysopChat(g);
    return 0;
  }
  if (CarrierPresent(g)) return ReceiveByte(g);
  EndOnCarrierLoss(g, g.login.UserName);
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
      while (!keyboard.KeyWaiting() && !ByteWaiting(g) && CarrierPresent(g)) Wait(g);
      if (!CarrierPresent(g)) EndOnCarrierLoss(g, g.login.UserName);
    } else {
      while (!keyboard.KeyWaiting()) {
        if (g.login.local_login && keyboard.AtEnd()) EndOnCarrierLoss(g, g.login.UserName);
        Wait(g);
      }
    }
    const bool local = keyboard.KeyWaiting();
    std::uint8_t key;
    if (local) {
      if (caller_typed_last) {
        WriteMarkup(g, "\v1\vg");
        caller_typed_last = false;
      }
      key = keyboard.ReadKey();
      if (!Remote(g) && key == kEsc) break;
    } else {
      if (!caller_typed_last) {
        WriteMarkup(g, "\v1\vb \b");
        caller_typed_last = true;
      }
      key = ReceiveByte(g);
    }
    ChatByte(g, line, key);
    if (local && key == kEsc) break;
  }
  WriteRawLine(g, {});
  WriteMarkupLine(g, ChatBanner(g, " Offline "));
  WriteRawLine(g, {});
}

}  // namespace morvek
