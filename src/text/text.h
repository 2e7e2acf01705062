// Text: the game's string, a length-prefixed run of at most 255 CP437 bytes.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "text/cp437.h"
#include "text/utf8.h"

namespace morvek {

class Text {
 public:
  static constexpr std::size_t kMax = 255;

  constexpr Text() = default;

  // A literal of the source, written in UTF-8 as the screens show it, turned into CP437
  // bytes at compile time. A character that CP437 cannot show stops the build.
  template <std::size_t N>
  consteval Text(const char (&utf8)[N])  // NOLINT: implicit on purpose
      : Text(FromUtf8({utf8, N - 1})) {}

  // UTF-8 turned into CP437 bytes; throws on a character that CP437 cannot show. Evaluated
  // at compile time for literals, so a bad literal stops the build.
  static constexpr Text FromUtf8(std::string_view utf8) {
    Text t;
    std::size_t i = 0;
    while (i < utf8.size()) {
      const Utf8Sequence sequence = ReadUtf8(utf8, i);
      if (sequence.kind == Utf8Sequence::Kind::kTruncated) {
        throw "truncated UTF-8 in a text literal";
      }
      if (sequence.kind != Utf8Sequence::Kind::kCharacter) throw "invalid UTF-8 in a text literal";
      const char32_t cp = sequence.code_point;
      i += sequence.length;
      const int b = Cp437FromUnicode(cp);
      if (b < 0) throw "character not in code page 437";
      if (t.size_ == kMax) throw "text literal longer than 255 bytes";
      t.bytes_[t.size_++] = static_cast<std::uint8_t>(b);
    }
    return t;
  }

  // CP437 bytes as they stand (from a file, a record, the caller), cut at 255.
  static Text Bytes(std::string_view cp437) {
    Text t;
    t.size_ = static_cast<std::uint8_t>(std::min(cp437.size(), kMax));
    std::copy_n(cp437.data(), t.size_, t.bytes_.data());
    return t;
  }
  // `count` copies of one byte, cut at 255.
  static Text Repeat(std::uint8_t byte, std::size_t count) {
    Text t;
    t.size_ = static_cast<std::uint8_t>(std::min(count, kMax));
    std::fill_n(t.bytes_.data(), t.size_, byte);
    return t;
  }

  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  // 0-based byte access.
  constexpr std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
  constexpr std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
  const std::uint8_t* begin() const { return bytes_.data(); }
  const std::uint8_t* end() const { return bytes_.data() + size_; }

  std::string_view view() const {
    return {reinterpret_cast<const char*>(bytes_.data()), size_};
  }
  std::string str() const { return std::string(view()); }

  // Appends, cutting the result at 255 bytes as the original strings did.
  Text& operator+=(const Text& other) {
    const std::size_t n = std::min(other.size_ + std::size_t{size_}, kMax) - size_;
    std::copy_n(other.bytes_.data(), n, bytes_.data() + size_);
    size_ = static_cast<std::uint8_t>(size_ + n);
    return *this;
  }
  friend Text operator+(Text a, const Text& b) { return a += b; }
  void PushBack(std::uint8_t b) {
    if (size_ < kMax) bytes_[size_++] = b;
  }
  void PopBack() {
    if (size_ > 0) --size_;
  }
  // Cuts to at most n bytes.
  constexpr void Cut(std::size_t n) {
    if (n < size_) size_ = static_cast<std::uint8_t>(n);
  }
  // The bytes from 0-based `pos`, at most `len` of them.
  Text Sub(std::size_t pos, std::size_t len = kMax) const {
    if (pos >= size_) return {};
    return Bytes(view().substr(pos, len));
  }

  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }

 private:
  std::array<std::uint8_t, kMax> bytes_{};
  std::uint8_t size_ = 0;
};

// A text field of capacity N in a record: N + 1 bytes on disk, cut to N on assignment.
template <std::size_t N>
class PString {
  static_assert(N >= 1 && N <= Text::kMax);

 public:
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t kBytes = N + 1;

  PString() = default;
  PString(const Text& t) : value_(t) { value_.Cut(N); }  // NOLINT: implicit on purpose
  template <std::size_t M>
  consteval PString(const char (&utf8)[M]) : value_(utf8) {  // NOLINT: implicit on purpose
    value_.Cut(N);
  }
  // Assignment of a Text (or of anything that reads as one, such as a field of another
  // capacity). A template only so that a literal (field = "hit") goes to the implicit
  // assignment from PString instead, through the consteval constructor above: a character
  // that CP437 cannot show then stops the build, as it does for Text.
  template <typename T = Text>
    requires std::same_as<T, Text>
  PString& operator=(const std::type_identity_t<T>& t) {
    value_ = t;
    value_.Cut(N);
    return *this;
  }
  operator const Text&() const { return value_; }  // NOLINT
  const Text& text() const { return value_; }
  std::size_t size() const { return value_.size(); }
  bool empty() const { return value_.empty(); }
  std::string_view view() const { return value_.view(); }
  friend bool operator==(const PString& a, const PString& b) { return a.value_ == b.value_; }
  friend bool operator==(const PString& a, const Text& b) { return a.value_ == b; }

 private:
  Text value_;
};

}  // namespace morvek
