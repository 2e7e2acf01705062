// UTF-8: one code point written, one sequence read. What a reader does with a malformed
// sequence is its own rule (a text literal stops the build, a content source is a fault,
// a caller's typing drops it); ReadUtf8 says which kind of fault it met.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvek {

// Writes the UTF-8 form of `code_point` (at most 0x10FFFF) into `out`; returns its length.
constexpr std::size_t WriteUtf8(char32_t code_point, char (&out)[4]) {
  if (code_point < 0x80) {
    out[0] = static_cast<char>(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code_point >> 6));
    out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 2;
  }
  if (code_point < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code_point >> 12));
    out[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code_point >> 18));
  out[1] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code_point & 0x3F));
  return 4;
}

// Appends the UTF-8 form of `code_point` to `out`.
inline void AppendUtf8(std::string& out, char32_t code_point) {
  char bytes[4] = {};
  out.append(bytes, WriteUtf8(code_point, bytes));
}

// One sequence of UTF-8 bytes as ReadUtf8 found it.
struct Utf8Sequence {
  enum class Kind {
    kCharacter,  // a lead byte and all its continuation bytes
    kBadByte,    // a byte that starts no sequence: a continuation byte, or 0xF8..0xFF
    kCutShort,   // a lead byte whose continuation bytes stop before the sequence is whole
    kTruncated,  // the bytes end before the sequence does
  };
  Kind kind = Kind::kCharacter;
  // kCharacter: the value its bits spell, an overlong form or a surrogate too.
  char32_t code_point = 0;
  // The bytes it takes: kBadByte 1; kCutShort the lead and the continuation bytes that
  // came, not the byte that stopped them; kTruncated all that is left.
  std::size_t length = 0;
  // kCharacter: the shortest form of a Unicode scalar value (no surrogate, at most
  // 0x10FFFF).
  bool canonical = false;
};

// Reads the sequence that starts at byte `at` of `bytes` (at < bytes.size()).
constexpr Utf8Sequence ReadUtf8(std::string_view bytes, std::size_t at) {
  using Kind = Utf8Sequence::Kind;
  const auto lead = static_cast<unsigned char>(bytes[at]);
  Utf8Sequence s;
  std::size_t extra = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    s.code_point = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    s.code_point = lead & 0x1F;
    extra = 1;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    s.code_point = lead & 0x0F;
    extra = 2;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    s.code_point = lead & 0x07;
    extra = 3;
    minimum = 0x10000;
  } else {
    s.kind = Kind::kBadByte;
    s.length = 1;
    return s;
  }
  for (std::size_t k = 1; k <= extra; ++k) {
    if (at + k >= bytes.size()) {
      s.kind = Kind::kTruncated;
      s.length = bytes.size() - at;
      return s;
    }
    const auto c = static_cast<unsigned char>(bytes[at + k]);
    if ((c & 0xC0) != 0x80) {
      s.kind = Kind::kCutShort;
      s.length = k;
      return s;
    }
    s.code_point = (s.code_point << 6) | (c & 0x3F);
  }
  s.length = 1 + extra;
  s.canonical = s.code_point >= minimum && s.code_point <= 0x10FFFF &&
                (s.code_point < 0xD800 || s.code_point > 0xDFFF);
  return s;
}

}  // namespace morvek
