// Little-endian field access for the fixed-size records of the data files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "text/text.h"

namespace morvek::codec {

inline void PutU8(std::span<std::uint8_t> out, std::size_t at, std::uint8_t v) { out[at] = v; }

inline void PutU16(std::span<std::uint8_t> out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutI16(std::span<std::uint8_t> out, std::size_t at, std::int16_t v) {
  PutU16(out, at, static_cast<std::uint16_t>(v));
}

inline void PutI32(std::span<std::uint8_t> out, std::size_t at, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

inline void PutU32(std::span<std::uint8_t> out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void PutI64(std::span<std::uint8_t> out, std::size_t at, std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) out[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// A length byte and N bytes; the bytes past the length are written as zeros.
template <std::size_t N>
void PutString(std::span<std::uint8_t> out, std::size_t at, const PString<N>& s) {
  out[at] = static_cast<std::uint8_t>(s.size());
  std::fill_n(out.begin() + at + 1, N, std::uint8_t{0});
  std::copy(s.text().begin(), s.text().end(), out.begin() + at + 1);
}

inline std::uint8_t GetU8(std::span<const std::uint8_t> in, std::size_t at) { return in[at]; }

inline std::uint16_t GetU16(std::span<const std::uint8_t> in, std::size_t at) {
  return static_cast<std::uint16_t>(in[at] | (in[at + 1] << 8));
}

inline std::int16_t GetI16(std::span<const std::uint8_t> in, std::size_t at) {
  return static_cast<std::int16_t>(GetU16(in, at));
}

inline std::int32_t GetI32(std::span<const std::uint8_t> in, std::size_t at) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= std::uint32_t{in[at + i]} << (8 * i);
  return static_cast<std::int32_t>(u);
}

inline std::uint32_t GetU32(std::span<const std::uint8_t> in, std::size_t at) {
  return static_cast<std::uint32_t>(GetI32(in, at));
}

inline std::int64_t GetI64(std::span<const std::uint8_t> in, std::size_t at) {
  std::uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= std::uint64_t{in[at + i]} << (8 * i);
  return static_cast<std::int64_t>(u);
}

// A length byte larger than the field is taken as the field's capacity.
template <std::size_t N>
PString<N> GetString(std::span<const std::uint8_t> in, std::size_t at) {
  const std::size_t length = std::min<std::size_t>(in[at], N);
  const auto* first = reinterpret_cast<const char*>(in.data() + at + 1);
  return PString<N>(Text::Bytes(std::string_view(first, length)));
}

}  // namespace morvek::codec
