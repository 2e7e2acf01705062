// The UTF-8 caller: the door's CP437 bytes go out as the Unicode glyphs a PC screen shows
// for them, and the caller's UTF-8 characters come in as the CP437 bytes that show them.
//
// How to use: push a Utf8Layer on a WireStack (wire.h), or run it alone:
//
//   Utf8Layer utf8;
//   std::string out;
//   utf8.Encode("\x1E \xDB", out);     // "▲ █" in UTF-8
//   std::string keys, unused;
//   utf8.Decode("\xC3\xA9", keys, unused);  // "é" typed: keys == "\x82"
//
// Out: every byte shows its glyph (the table of text/cp437.h, which the sysop's view uses,
// the PC glyphs of the control range included) except the five a caller's terminal acts on:
// CR, LF, BS, BEL and ESC. Escape sequences are ASCII and pass unchanged.
// In: ASCII arrives as itself, control bytes, DEL and escape sequences included; a
// character whose glyph is in the upper half of CP437 arrives as that byte; everything else
// (other characters, the glyphs of the control range, malformed UTF-8) is dropped, so that
// no typed character can act as a control key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/wire.h"

namespace morvek {

class Utf8Layer : public WireLayer {
 public:
  void Encode(std::string_view from_door, std::string& to_wire) override;
  void Decode(std::string_view from_wire, std::string& to_door, std::string& reply) override;

  // The CP437 byte that a typed code point stands for, or -1 when it is dropped.
  static int ByteForCodePoint(char32_t code_point);

 private:
  std::string pending_;  // the first bytes of a character whose rest is still due
};

}  // namespace morvek
