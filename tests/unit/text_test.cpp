/*
 * Checks game text at the level of single bytes. Literals written in UTF-8 must turn into code
 * page 437, and strings must be cut at their capacity without failing. The UTF-8 writer and reader
 * must agree with each other, and the reader must tell the kinds of malformed input apart.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/utf8.h"

namespace morvek {
namespace {

TEST(Text, LiteralsAreCp437) {
  const Text t = "\v1\vb───┤ ■·►▲▼ß≥";
  // The literal is split because a hex escape takes in all hex digits that follow, here '1' and
  // 'b'.
  const std::string expected = "\x0B" "1\x0B" "b\xC4\xC4\xC4\xB4 \xFE\xFA\x10\x1E\x1F\xE1\xF2";
  EXPECT_EQ(t.str(), expected);
}

// Of the ten letters only five fit after 250, so the last one kept is 'e'.
TEST(Text, JoiningCutsAt255) {
  Text a = Text::Repeat('x', 250);
  a += "abcdefghij";
  EXPECT_EQ(a.size(), 255u);
  EXPECT_EQ(a[254], 'e');
  PString<5> field = "abcdefgh";
  EXPECT_EQ(field.view(), "abcde");
  EXPECT_TRUE(field == Text("abcde"));
}

TEST(Utf8, EachLengthWrittenAndReadBack) {
  // One code point for each encoded length, from 1 to 4 bytes.
  for (const char32_t cp : {U'A', U'\u00E9', U'\u2593', U'\U0001F600'}) {
    std::string bytes;
    AppendUtf8(bytes, cp);
    const Utf8Sequence s = ReadUtf8(bytes, 0);
    EXPECT_EQ(s.kind, Utf8Sequence::Kind::kCharacter);
    EXPECT_EQ(s.code_point, cp);
    EXPECT_EQ(s.length, bytes.size());
    EXPECT_TRUE(s.canonical);
  }
  std::string four;
  AppendUtf8(four, U'\U0001F600');
  EXPECT_EQ(four, "\xF0\x9F\x98\x80");
}

TEST(Utf8, MalformedSequencesByKind) {
  using Kind = Utf8Sequence::Kind;
  struct Case {
    std::string bytes;
    Kind kind;
    std::size_t length;
    bool canonical;
    char32_t code_point;  // kCharacter only
  };
  // kCutShort means a wrong byte follows, kTruncated that the input ends.
  const std::vector<Case> cases = {
      {"\x80", Kind::kBadByte, 1, false, 0},           // a continuation byte alone
      {"\xF8\x80", Kind::kBadByte, 1, false, 0},       // no lead byte of five bytes
      {"\xE2\x96" "a", Kind::kCutShort, 2, false, 0},   // "a" is not part of it
      {"\xC3", Kind::kTruncated, 1, false, 0},
      {"\xF0\x9F\x98", Kind::kTruncated, 3, false, 0},
      // Whole but not canonical: the value as spelled, for the readers that accept it.
      {"\xC1\x81", Kind::kCharacter, 2, false, U'A'},  // overlong
      {"\xED\xA0\x80", Kind::kCharacter, 3, false, 0xD800},
      {"\xF7\xBF\xBF\xBF", Kind::kCharacter, 4, false, 0x1FFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const Utf8Sequence s = ReadUtf8(c.bytes, 0);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.length, c.length);
    EXPECT_EQ(s.canonical, c.canonical);
    if (c.kind == Kind::kCharacter) {
      EXPECT_EQ(s.code_point, c.code_point);
    }
  }
}

}  // namespace
}  // namespace morvek
