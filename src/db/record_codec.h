// The fixed-size records of the data files: little-endian fields at fixed offsets, and the
// field table from which a record's Encode and Decode are both made.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>

#include "text/text.h"

namespace morvek::codec {

// One field of record R: its offset and the member that holds it. The member's type gives
// the field's width and encoding:
// - an integer: its bytes, little-endian;
// - PString<N>: a length byte and N bytes; the bytes past the length are written as zeros, and
//   a length byte larger than N is read as N;
// - std::array<T, N>: its N elements one after the other;
// - a record type T (with T::kSize): T's own fields, found as FieldsOf(std::type_identity<T>).
// (The constructor lets `Field{offset, &R::member}` deduce R and T on compilers without
// deduction for aggregates, as the fuzz build's clang is.)
template <class R, class T>
struct Field {
  using Type = T;
  constexpr Field(std::size_t at, T R::*of) : offset(at), member(of) {}
  std::size_t offset;
  T R::*member;
};

// The table of a record, each field once and in the order of their offsets, from which both
// its Encode and its Decode are made. A record type R has its table as
// `constexpr auto FieldsOf(std::type_identity<R>)` in its own namespace, beside its Encode and
// Decode: `return codec::Table{Field{R::kNameOffset, &R::Name}, ...};`.
template <class R, class... T>
struct Table {
  constexpr Table(Field<R, T>... f) : fields(f...) {}
  std::tuple<Field<R, T>...> fields;
};

namespace detail {

template <class T>
struct IsPString : std::false_type {};
template <std::size_t N>
struct IsPString<PString<N>> : std::true_type {};

template <class T>
struct IsArray : std::false_type {};
template <class T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};

}  // namespace detail

template <class T>
constexpr std::size_t WidthOf() {
  if constexpr (std::is_integral_v<T>) {
    return sizeof(T);
  } else if constexpr (detail::IsPString<T>::value) {
    return T::kCapacity + 1;
  } else if constexpr (detail::IsArray<T>::value) {
    return std::tuple_size_v<T> * WidthOf<typename T::value_type>();
  } else {
    return T::kSize;
  }
}

// True when R's fields lie in the order of their offsets, none over another, and cover its
// kSize bytes exactly.
template <class R>
constexpr bool LaidOut() {
  constexpr auto table = FieldsOf(std::type_identity<R>{});
  std::size_t end = 0;
  bool in_order = true;
  std::apply(
      [&](const auto&... field) {
        ((in_order = in_order && field.offset == end,
          end = field.offset + WidthOf<typename std::remove_cvref_t<decltype(field)>::Type>()),
         ...);
      },
      table.fields);
  return in_order && end == R::kSize;
}

template <class T>
void Put(std::span<std::uint8_t> out, std::size_t at, const T& value) {
  if constexpr (std::is_integral_v<T>) {
    const auto u = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
      out[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
  } else if constexpr (detail::IsPString<T>::value) {
    out[at] = static_cast<std::uint8_t>(value.size());
    std::fill_n(out.begin() + at + 1, T::kCapacity, std::uint8_t{0});
    std::copy(value.text().begin(), value.text().end(), out.begin() + at + 1);
  } else if constexpr (detail::IsArray<T>::value) {
    constexpr std::size_t width = WidthOf<typename T::value_type>();
    for (std::size_t i = 0; i < value.size(); ++i) Put(out, at + i * width, value[i]);
  } else {
    constexpr auto table = FieldsOf(std::type_identity<T>{});
    std::apply(
        [&](const auto&... field) { (Put(out, at + field.offset, value.*field.member), ...); },
        table.fields);
  }
}

template <class T>
void Get(std::span<const std::uint8_t> in, std::size_t at, T& value) {
  if constexpr (std::is_integral_v<T>) {
    std::make_unsigned_t<T> u = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
      u = static_cast<decltype(u)>(u | static_cast<decltype(u)>(in[at + i]) << (8 * i));
    }
    value = static_cast<T>(u);
  } else if constexpr (detail::IsPString<T>::value) {
    const std::size_t length = std::min<std::size_t>(in[at], T::kCapacity);
    const auto* first = reinterpret_cast<const char*>(in.data() + at + 1);
    value = T(Text::Bytes(std::string_view(first, length)));
  } else if constexpr (detail::IsArray<T>::value) {
    constexpr std::size_t width = WidthOf<typename T::value_type>();
    for (std::size_t i = 0; i < value.size(); ++i) Get(in, at + i * width, value[i]);
  } else {
    constexpr auto table = FieldsOf(std::type_identity<T>{});
    std::apply(
        [&](const auto&... field) { (Get(in, at + field.offset, value.*field.member), ...); },
        table.fields);
  }
}

// A record's bytes, field by field from its table.
template <class R>
std::array<std::uint8_t, R::kSize> Encode(const R& rec) {
  static_assert(LaidOut<R>(), "the field table must cover the record, in order");
  std::array<std::uint8_t, R::kSize> bytes{};
  Put(std::span<std::uint8_t>(bytes), 0, rec);
  return bytes;
}

template <class R>
R Decode(std::span<const std::uint8_t, R::kSize> bytes) {
  static_assert(LaidOut<R>(), "the field table must cover the record, in order");
  R rec;
  Get(std::span<const std::uint8_t>(bytes), 0, rec);
  return rec;
}

}  // namespace morvek::codec
