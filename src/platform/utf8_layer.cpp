#include "platform/utf8_layer.h"

#include <algorithm>
#include <array>
#include <utility>

#include "text/cp437.h"
#include "text/utf8.h"

namespace morvek {
namespace {

// Bytes a caller's terminal acts on rather than shows.
constexpr bool IsTerminalControl(std::uint8_t b) {
  return b == '\r' || b == '\n' || b == '\b' || b == '\a' || b == 27;
}

struct Encoded {
  std::size_t size = 0;
  char bytes[4] = {};
};

constexpr Encoded EncodeGlyph(std::uint8_t b) {
  Encoded e;
  e.size = WriteUtf8(IsTerminalControl(b) ? char32_t{b} : kCp437Glyphs[b], e.bytes);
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
  // A character split across reads waits for the rest of its bytes.
  std::string joined;
  std::string_view in = from_wire;
  if (!pending_.empty()) {
    joined = pending_ + std::string(from_wire);
    in = joined;
    pending_.clear();
  }
  std::size_t i = 0;
  while (i < in.size()) {
    const Utf8Sequence s = ReadUtf8(in, i);
    if (s.kind == Utf8Sequence::Kind::kTruncated) {
      pending_ = in.substr(i);
      break;
    }
    // A sequence cut short is dropped and the byte that cut it starts anew; a stray
    // continuation byte, an invalid lead byte, an overlong form, a surrogate and a code
    // point past Unicode are dropped.
    if (s.kind == Utf8Sequence::Kind::kCharacter && s.canonical) {
      const int byte = ByteForCodePoint(s.code_point);
      if (byte >= 0) to_door.push_back(static_cast<char>(byte));
    }
    i += s.length;
  }
}

}  // namespace morvek
