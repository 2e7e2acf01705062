/*
 * Checks the configuration record's codec against bytes written out by hand. The encoding tests
 * build the wanted record with RecordBytes and mostly compare it whole, so a shifted field or a
 * stray byte in a gap fails them. The decoding tests start from hand-made bytes whose text lengths
 * are larger than the field or are followed by leftovers. A string is a length byte and then its
 * text, and a two-byte number has its low byte first.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "play/config_record.h"

namespace morvek {
namespace {

using Record = std::array<std::uint8_t, ConfigRecord::kSize>;

// Builds expected records by absolute offset, independent of the codec's constants.
struct RecordBytes {
  // Starts as zeros, so a byte that no Put covers is expected to be zero.
  Record bytes{};
  RecordBytes& Put(std::size_t at, std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) bytes[at + i] = static_cast<std::uint8_t>(s[i]);
    return *this;
  }
};

TEST(ConfigCodec, DefaultRecordIsByteExact) {
  RecordBytes want;
  want.Put(0, "\x0AThe Castle")
      .Put(27, "\x09The Sysop")
      .Put(53, "\xF4\x01")  // 500
      .Put(55, "\x2C\x01")  // 300
      .Put(57, "\x0E\x02")
      .Put(59, "\x03hit")
      .Put(75, "\x07smashed")
      .Put(91, "\x07slashed")
      .Put(107,
           "\x0C"
           "C:\\RA\\NODE1\\")
      .Put(148, "\x0AMORVEK.LOG");
  EXPECT_EQ(EncodeConfig(DefaultConfig()), want.bytes);
}

TEST(ConfigCodec, EveryFieldAtItsOffset) {
  ConfigRecord c = DefaultConfig();
  c.CastleName = Text("Keep");
  c.Reserved1 = 0x5A;
  // Two different bytes, so that a swapped order shows: 0xBEEF is wanted as EF BE at 53.
  c.StartingCash = 0xBEEF;
  c.MovesPerDay = 0x0102;
  c.DaysBeforePurge = 255;
  c.TitleScreenCount = 12;
  c.DatabasePath = Text("DB\\");
  c.AnsiPath = Text("ANSI\\");
  c.LevelPath = Text("LEVELS\\");
  c.MonsterPath = Text("MONSTER\\");
  c.LogFile = Text("/var/log/morvek/node1.log");
  c.Reserved2 = {1, 2, 3, 4, 5, 6};
  const Record got = EncodeConfig(c);

  RecordBytes want;
  want.Put(0, "\x04Keep")
      .Put(26, "\x5A")
      .Put(27, "\x09The Sysop")
      .Put(53, "\xEF\xBE\x02\x01\xFF\x0C")
      .Put(59, "\x03hit")
      .Put(75, "\x07smashed")
      .Put(91, "\x07slashed")
      .Put(107,
           "\x0C"
           "C:\\RA\\NODE1\\")
      .Put(148, "\x19/var/log/morvek/node1.log")
      .Put(201,
           "\x03"
           "DB\\")
      .Put(242,
           "\x05"
           "ANSI\\")
      .Put(283, "\x07LEVELS\\")
      .Put(324, "\x08MONSTER\\")
      .Put(365, "\x01\x02\x03\x04\x05\x06");
  EXPECT_EQ(got, want.bytes);
  // Compares bytes, not fields, so a value lost in decoding shows, the reserved ones included.
  EXPECT_EQ(EncodeConfig(DecodeConfig(got)), got);
}

TEST(ConfigCodec, FullLengthStringsFillTheirFieldsExactly) {
  ConfigRecord c;
  c.LogFile = Text::Repeat('a', 60);  // cut to 52 on assignment
  c.DatabasePath = Text::Repeat('b', 40);
  const Record got = EncodeConfig(c);
  EXPECT_EQ(got[148], 52);
  // The length is at 148 and the text at 149 to 200, so this is the 52nd and last character.
  EXPECT_EQ(got[200], 'a');
  EXPECT_EQ(got[201], 40);  // the next field's length byte is untouched
  EXPECT_EQ(got[241], 'b');
  EXPECT_EQ(got[242], 0);
}

TEST(ConfigCodec, DecodeIgnoresBytesPastTheLength) {
  RecordBytes in;
  in.Put(59, "\x03hitxyzzy")
      .Put(107,
           "\x02"
           "C:ZZZZZZ");
  const ConfigRecord c = DecodeConfig(in.bytes);
  EXPECT_EQ(c.AttackPhrase1.view(), "hit");
  EXPECT_EQ(c.DropfilePath.view(), "C:");
  // Written back clean: zeros past the length.
  const Record out = EncodeConfig(c);
  EXPECT_EQ(out[63], 0);
  EXPECT_EQ(out[110], 0);
}

TEST(ConfigCodec, DecodeClampsLengthsToTheCapacity) {
  RecordBytes in;
  in.bytes.fill('x');
  in.bytes[0] = 200;     // CastleName, capacity 25
  in.bytes[148] = 0xFF;  // LogFile, capacity 52
  // One past the capacity: the text is at 325 to 364, and an unclamped read would also take 365.
  in.bytes[324] = 41;    // MonsterPath, capacity 40
  const ConfigRecord c = DecodeConfig(in.bytes);
  EXPECT_EQ(c.CastleName.size(), 25u);
  EXPECT_EQ(c.LogFile.size(), 52u);
  EXPECT_EQ(c.MonsterPath.size(), 40u);
  EXPECT_EQ(c.MonsterPath.view(), std::string(40, 'x'));
}

}  // namespace
}  // namespace morvek
