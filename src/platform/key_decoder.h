// Terminal keys to PC keyboard bytes. Curses reports a key as a character or a function
// key code; the game expects what a PC keyboard gives: plain bytes, or 0 and a scan code
// for an extended key.
#pragma once

#include <cstdint>
#include <string>

namespace morvek {

// PC scan codes of the extended keys the terminal can deliver.
namespace scan {
inline constexpr std::uint8_t kF1 = 0x3B;  // F1-F10 are 0x3B-0x44
inline constexpr std::uint8_t kHome = 0x47;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kPageUp = 0x49;
inline constexpr std::uint8_t kLeft = 0x4B;
inline constexpr std::uint8_t kRight = 0x4D;
inline constexpr std::uint8_t kEnd = 0x4F;
inline constexpr std::uint8_t kDown = 0x50;
inline constexpr std::uint8_t kPageDown = 0x51;
inline constexpr std::uint8_t kInsert = 0x52;
inline constexpr std::uint8_t kDelete = 0x53;
inline constexpr std::uint8_t kShiftTab = 0x0F;
inline constexpr std::uint8_t kAltC = 0x2E;
}  // namespace scan

// Turns curses key reports into PC bytes. An ESC is held back until the next report: ESC
// followed by c or C is Alt-C (how terminals send Meta-c); any other ESC stays ESC.
class KeyDecoder {
 public:
  // One report from wget_wch: `function_key` for KEY_CODE_YES, `code` the key or the
  // character. Returns the PC bytes it completes (possibly none).
  std::string Feed(bool function_key, std::uint32_t code);
  // No more input is pending: a held ESC is given as 27.
  std::string Flush();

 private:
  bool escape_pending_ = false;
};

// The PC bytes of one report on its own (no ESC pairing); empty for keys a PC keyboard
// does not have (a resize, a character outside code page 437).
std::string PcKeyBytes(bool function_key, std::uint32_t code);

}  // namespace morvek
