/*
 * Converts text one character at a time: the way to CP437 gives up at the first character it
 * cannot carry over, while the way back takes any byte value.
 */
#include "cp437_text.h"

#include "text/cp437.h"
#include "text/utf8.h"

namespace morvek::data {

std::optional<std::string> Utf8ToCp437(std::string_view utf8, std::string& problem) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const Utf8Sequence sequence = ReadUtf8(utf8, i);
    if (sequence.kind != Utf8Sequence::Kind::kCharacter) {
      // i counts from 0 and the message from 1.
      problem = "invalid UTF-8 at byte " + std::to_string(i + 1);
      return std::nullopt;
    }
    const char32_t cp = sequence.code_point;
    i += sequence.length;
    const int b = Cp437FromUnicode(cp);
    if (b < 0) {
      std::string shown;
      AppendUtf8(shown, cp);
      problem = "the character '" + shown + "' has no place in code page 437";
      return std::nullopt;
    }
    out += static_cast<char>(b);
  }
  return out;
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  for (const char c : cp437) {
    // Unsigned, since a plain char may be negative above 0x7F and would index outside the table.
    const auto b = static_cast<unsigned char>(c);
    AppendUtf8(out, b < 0x80 ? char32_t{b} : kCp437Glyphs[b]);
  }
  return out;
}

std::size_t Utf8Length(std::string_view utf8) {
  std::size_t n = 0;
  for (const char c : utf8) {
    // Continuation bytes have the form 10xxxxxx; skipping them counts C3 A9 (é) once.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

}  // namespace morvek::data
