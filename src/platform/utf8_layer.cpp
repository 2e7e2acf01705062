#include "platform/utf8_layer.h"

#include <algorithm>
#include <array>
#include <utility>

#include "text/cp437.h"

namespace morvek {
namespace {

// Bytes a caller's terminal acts on rather than shows.
constexpr bool IsTerminalControl(std::uint8_t b) {
  return b == '\r' || b == '\n' || b == '\b' || b == '\a' || b == 27;
}

struct Encoded {
  std::uint8_t size = 0;
  char bytes[3] = {};
};

constexpr Encoded EncodeGlyph(std::uint8_t b) {
  Encoded e;
  const char32_t cp = IsTerminalControl(b) ? char32_t{b} : kCp437Glyphs[b];
  if (cp < 0x80) {
    e.size = 1;
    e.bytes[0] = static_cast<char>(cp);
  } else if (cp < 0x800) {
    e.size = 2;
    e.bytes[0] = static_cast<char>(0xC0 | (cp >> 6));
    e.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    e.size = 3;
    e.bytes[0] = static_cast<char>(0xE0 | (cp >> 12));
    e.bytes[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    e.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return e;
}

constexpr std::array<Encoded, 256> MakeEncodeTable() {
  std::array<Encoded, 256> table{};
  for (int b = 0; b < 256; ++b) table[b] = EncodeGlyph(static_cast<std::uint8_t>(b));
  return table;
}

constexpr std::array<Encoded, 256> kEncode = MakeEncodeTable();

// The upper half of CP437 by code point, for the way in.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 128> MakeDecodeTable() {
  std::array<std::pair<char32_t, std::uint8_t>, 128> table{};
  for (int b = 0x80; b < 0x100; ++b) {
    table[b - 0x80] = {kCp437Glyphs[b], static_cast<std::uint8_t>(b)};
  }
  std::sort(table.begin(), table.end());
  return table;
}

constexpr std::array<std::pair<char32_t, std::uint8_t>, 128> kDecode = MakeDecodeTable();

}  // namespace

void Utf8Layer::Encode(std::string_view from_door, std::string& to_wire) {
  to_wire.reserve(to_wire.size() + from_door.size() * 3);
  for (const char c : from_door) {
    const Encoded& e = kEncode[static_cast<std::uint8_t>(c)];
    to_wire.append(e.bytes, e.size);
  }
}

int Utf8Layer::ByteForCodePoint(char32_t code_point) {
  if (code_point < 0x80) return static_cast<int>(code_point);
  const auto it = std::lower_bound(kDecode.begin(), kDecode.end(),
                                   std::pair<char32_t, std::uint8_t>{code_point, 0});
  if (it == kDecode.end() || it->first != code_point) return -1;
  return it->second;
}

void Utf8Layer::Decode(std::string_view from_wire, std::string& to_door, std::string&) {
  for (const char c : from_wire) {
    const auto b = static_cast<std::uint8_t>(c);
    if (continuation_left_ > 0) {
      if ((b & 0xC0) == 0x80) {
        code_point_ = (code_point_ << 6) | (b & 0x3F);
        if (--continuation_left_ == 0) {
          const bool valid = code_point_ >= minimum_ && code_point_ <= 0x10FFFF &&
                             (code_point_ < 0xD800 || code_point_ > 0xDFFF);
          const int byte = valid ? ByteForCodePoint(code_point_) : -1;
          if (byte >= 0) to_door.push_back(static_cast<char>(byte));
        }
        continue;
      }
      continuation_left_ = 0;  // cut short: the character is dropped, this byte starts anew
    }
    if (b < 0x80) {
      to_door.push_back(c);
    } else if ((b & 0xE0) == 0xC0) {
      code_point_ = b & 0x1F;
      continuation_left_ = 1;
      minimum_ = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      code_point_ = b & 0x0F;
      continuation_left_ = 2;
      minimum_ = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      code_point_ = b & 0x07;
      continuation_left_ = 3;
      minimum_ = 0x10000;
    }
    // A stray continuation byte or an invalid lead byte is dropped.
  }
}

}  // namespace morvek
