#include "text/text.h"

#include <gtest/gtest.h>

namespace morvek {
namespace {

TEST(Text, LiteralsAreCp437) {
  const Text t = "\v1\vb───┤ ■·►▲▼ß≥";
  const std::string expected = "\x0B" "1\x0B" "b\xC4\xC4\xC4\xB4 \xFE\xFA\x10\x1E\x1F\xE1\xF2";
  EXPECT_EQ(t.str(), expected);
}

TEST(Text, JoiningCutsAt255) {
  Text a = Text::Repeat('x', 250);
  a += "abcdefghij";
  EXPECT_EQ(a.size(), 255u);
  EXPECT_EQ(a[254], 'e');
  PString<5> field = "abcdefgh";
  EXPECT_EQ(field.view(), "abcde");
  EXPECT_TRUE(field == Text("abcde"));
}

}  // namespace
}  // namespace morvek
