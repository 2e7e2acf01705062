/*
 * Translates curses key reports into the byte stream a PC keyboard would give. KeyDecoder::Feed
 * handles the one case that spans two reports, an ESC that may begin Alt-C, and hands other
 * reports to PcKeyBytes, which keeps no state. Characters and function keys are numbered
 * separately, so the function_key flag picks the table. A caller has to call Flush when input
 * pauses, or a lone ESC stays held until the next report.
 */
#include "platform/key_decoder.h"

#include <curses.h>

#include "text/cp437.h"

namespace morvek {

namespace {

constexpr std::uint32_t kEscape = 27;
// Meta-c as an eight-bit terminal sends it (0x80 | 'c'), or as a UTF-8 terminal turns that
// byte into a character; code page 437 has no glyph there, so nothing else is lost.
constexpr std::uint32_t kEightBitMetaC = 0xE3;

// The braces build a two-byte string. A literal such as "\0H" would be read as a C string and come
// out empty.
std::string Extended(std::uint8_t code) { return std::string{'\0', static_cast<char>(code)}; }

std::string FunctionKeyBytes(std::uint32_t code) {
  const int key = static_cast<int>(code);
  if (key >= KEY_F(1) && key <= KEY_F(10)) {
    // The scan codes run without a gap, as the KEY_F codes do: F3 gives 0x3B + 2 = 0x3D.
    return Extended(static_cast<std::uint8_t>(scan::kF1 + (key - KEY_F(1))));
  }
  switch (key) {
    case KEY_UP:
      return Extended(scan::kUp);
    case KEY_DOWN:
      return Extended(scan::kDown);
    case KEY_LEFT:
      return Extended(scan::kLeft);
    case KEY_RIGHT:
      return Extended(scan::kRight);
    case KEY_HOME:
      return Extended(scan::kHome);
    case KEY_END:
      return Extended(scan::kEnd);
    case KEY_PPAGE:
      return Extended(scan::kPageUp);
    case KEY_NPAGE:
      return Extended(scan::kPageDown);
    case KEY_IC:
      return Extended(scan::kInsert);
    case KEY_DC:
      return Extended(scan::kDelete);
    case KEY_BTAB:
      return Extended(scan::kShiftTab);
    case KEY_BACKSPACE:
      return "\b";
    case KEY_ENTER:
      return "\r";
    default:
      return "";
  }
}

}  // namespace

std::string PcKeyBytes(bool function_key, std::uint32_t code) {
  if (function_key) return FunctionKeyBytes(code);
  switch (code) {
    case '\n':
    case '\r':
      return "\r";
    case 127:
    case '\b':
      return "\b";
    case 0:
      return Extended(0x03);  // Ctrl-@ is an extended key on a PC
    case kEightBitMetaC:
      return Extended(scan::kAltC);
    default:
      break;
  }
  if (code < 0x80) return std::string(1, static_cast<char>(code));
  const int byte = Cp437FromUnicode(static_cast<char32_t>(code));
  if (byte < 0) return "";
  return std::string(1, static_cast<char>(byte));
}

std::string KeyDecoder::Feed(bool function_key, std::uint32_t code) {
  std::string out;
  if (escape_pending_) {
    escape_pending_ = false;
    if (!function_key && (code == 'c' || code == 'C')) return Extended(scan::kAltC);
    // The held ESC goes out ahead of this report, so ESC then x gives 27 and 'x'. A second ESC
    // releases the first and is then held itself.
    out += '\033';
  }
  if (!function_key && code == kEscape) {
    escape_pending_ = true;
    return out;
  }
  return out + PcKeyBytes(function_key, code);
}

std::string KeyDecoder::Flush() {
  if (!escape_pending_) return "";
  escape_pending_ = false;
  return "\033";
}

}  // namespace morvek
