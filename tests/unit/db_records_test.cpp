// Byte-exact codecs of players.db, mazes.db / playmaze.db and castle.dat records.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "db/maze_record.h"
#include "db/mazes.h"
#include "db/player_record.h"

namespace morvek {
namespace {

// Pins the on-disk layouts by comparing the codecs with byte arrays written out by hand, so a
// mistake made alike in encoding and decoding still shows. Strings are stored as a length byte and
// a field of fixed width, with zeros after the text, and numbers have their low byte first.
// SamplePlayer and SamplePlayerBytes describe the same record and must be changed together. Put
// copies bare characters without a length byte and does no bounds check, so callers set the length
// themselves and keep the text inside the array.
template <std::size_t N>
void Put(std::array<std::uint8_t, N>& bytes, std::size_t at, const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) bytes[at + i] = static_cast<std::uint8_t>(s[i]);
}

// A record with every field set to a value that shows its place and width.
PlayerRecord SamplePlayer() {
  PlayerRecord r;
  r.SlotFree = 0;
  r.UserName = "Jo Tester";
  r.CharacterName = "GRIMBLE";
  r.Alive = 1;
  r.LastDatePlayed = "07/03/96";
  // Five characters with a leading space, which must survive as part of the text.
  r.LastTimePlayed = " 9:05";
  r.CharacterClass = 'M';
  r.CharacterLevel = 4;
  r.MazeLevel = 3;
  r.GatekeepersKilled = 2;
  r.LastLevelKey = 3;
  r.MazeX = 14;
  r.MazeY = 22;
  // The two bytes differ, so a swapped byte order would show.
  r.Offense = 0x1234;
  // Above 32767, so reading the field as signed would give a negative number.
  r.Defense = 65000;
  r.Wisdom = 8;
  r.Health = -5;
  r.MaxHealth = 300;
  r.Experience = 0xABCD;
  r.FindPercent = 9;
  r.Cash = -123456789;
  r.MovesLeft = 298;
  r.WeaponStrength = 0x0102;
  r.ArmourStrength = 0x0304;
  r.Potions = 5;
  r.HasTent = 1;
  r.MovesBonus = 20;
  r.TrapNumber = 17;
  r.BargainsUsed = "ACE";
  r.AttackPhrase1 = "hit";
  r.AttackPhrase2 = "smashed";
  r.AttackPhrase3 = "slashed";
  return r;
}

std::array<std::uint8_t, 172> SamplePlayerBytes() {
  // Zeroed first, so the unused tail of each string field is expected to be zero.
  std::array<std::uint8_t, 172> b{};
  b[0] = 0;
  b[1] = 9;
  // The length is at 1 and the 25 characters take 2 to 26, which puts the next length byte at 27.
  Put(b, 2, "Jo Tester");
  b[27] = 7;
  Put(b, 28, "GRIMBLE");
  b[48] = 1;
  b[49] = 8;
  Put(b, 50, "07/03/96");
  b[58] = 5;
  Put(b, 59, " 9:05");
  b[64] = 'M';
  b[65] = 4;
  b[66] = 3;
  b[67] = 2;
  b[68] = 3;
  b[69] = 14;
  b[70] = 22;
  // Numbers follow one another without alignment padding, so this 16-bit field starts at an odd
  // offset.
  b[71] = 0x34, b[72] = 0x12;                              // Offense
  b[73] = 0xE8, b[74] = 0xFD;                              // Defense 65000
  b[75] = 8, b[76] = 0;                                    // Wisdom
  b[77] = 0xFB, b[78] = 0xFF;                              // Health -5
  b[79] = 0x2C, b[80] = 0x01;                              // MaxHealth 300
  b[81] = 0xCD, b[82] = 0xAB;                              // Experience
  b[83] = 9;                                               // FindPercent
  b[84] = 0xEB, b[85] = 0x32, b[86] = 0xA4, b[87] = 0xF8;  // Cash -123456789
  b[88] = 0x2A, b[89] = 0x01;                              // MovesLeft 298
  b[90] = 0x02, b[91] = 0x01;                              // WeaponStrength
  b[92] = 0x04, b[93] = 0x03;                              // ArmourStrength
  b[94] = 5;
  b[95] = 1;
  b[96] = 20;
  b[97] = 17;
  b[98] = 3;
  Put(b, 99, "ACE");
  b[124] = 3;
  Put(b, 125, "hit");
  b[140] = 7;
  Put(b, 141, "smashed");
  b[156] = 7;
  Put(b, 157, "slashed");
  return b;
}

TEST(PlayerRecordCodec, EncodesEveryFieldAtItsOffset) {
  EXPECT_EQ(EncodePlayer(SamplePlayer()), SamplePlayerBytes());
}

TEST(PlayerRecordCodec, DecodesHandWrittenBytes) {
  const auto bytes = SamplePlayerBytes();
  const PlayerRecord r = DecodePlayer(bytes);
  EXPECT_EQ(r.UserName.view(), "Jo Tester");
  EXPECT_EQ(r.CharacterName.view(), "GRIMBLE");
  EXPECT_EQ(r.LastTimePlayed.view(), " 9:05");
  EXPECT_EQ(r.MazeX, 14);
  EXPECT_EQ(r.Defense, 65000);
  EXPECT_EQ(r.Health, -5);
  EXPECT_EQ(r.Cash, -123456789);
  EXPECT_EQ(r.TrapNumber, 17);
  EXPECT_EQ(r.AttackPhrase3.view(), "slashed");
  // Encoding again also covers the fields not checked one by one above.
  EXPECT_EQ(EncodePlayer(r), bytes);
}

TEST(PlayerRecordCodec, IgnoresBytesPastALengthAndClampsAnOversizedLength) {
  auto bytes = SamplePlayerBytes();
  // Offset 11 is the first byte after the nine letters, still well inside the field.
  Put(bytes, 2 + 9, "GARBAGE");  // tail of UserName, past its length
  bytes[27] = 200;               // CharacterName's length byte beyond its 20 characters
  Put(bytes, 28, "ABCDEFGHIJKLMNOPQRST");
  const PlayerRecord r = DecodePlayer(bytes);
  EXPECT_EQ(r.UserName.view(), "Jo Tester");
  EXPECT_EQ(r.CharacterName.view(), "ABCDEFGHIJKLMNOPQRST");
  // Written back with zeros past the length and the length the field can hold.
  const auto again = EncodePlayer(r);
  // The garbage is not carried over: encoding starts the tail again from zeros.
  EXPECT_EQ(again[2 + 9], 0);
  EXPECT_EQ(again[27], 20);
  EXPECT_EQ(again[48], 1);  // Alive, right after the name, is read as itself
}

TEST(MazeRecordCodec, CellsAreStoredColumnByColumn) {
  MazeRecord m;
  m.Name = "The Dungeon";
  // A wall and a space everywhere, so a cell stored at the wrong place stands out against the
  // background.
  for (auto& column : m.Cells) column.fill(MazeCell{1, ' '});
  m.At(1, 1) = {0, 'S'};
  m.At(1, 2) = {1, 'G'};
  m.At(2, 1) = {0, 7};
  m.At(39, 23) = {0, 'K'};

  // 26 bytes of name and 39 columns of 23 cells at two bytes each: 26 + 1794 = 1820.
  std::array<std::uint8_t, 1820> expected{};
  expected[0] = 11;
  Put(expected, 1, "The Dungeon");
  // Cell (x, y) starts at 26 + ((x - 1) * 23 + y - 1) * 2, wall first and then content. For (39,
  // 23) that is 26 + 896 * 2 = 1818.
  for (std::size_t at = 26; at < 1820; at += 2) expected[at] = 1, expected[at + 1] = ' ';
  expected[26] = 0, expected[27] = 'S';          // (1, 1)
  expected[28] = 1, expected[29] = 'G';          // (1, 2): next row of the same column
  expected[26 + 46] = 0, expected[27 + 46] = 7;  // (2, 1): next column
  expected[1818] = 0, expected[1819] = 'K';      // (39, 23)

  EXPECT_EQ(EncodeMaze(m), expected);
  const MazeRecord back = DecodeMaze(expected);
  EXPECT_EQ(back.Name.view(), "The Dungeon");
  EXPECT_EQ(back.At(1, 2).Content, 'G');
  EXPECT_EQ(back.At(2, 1).Content, 7);
  EXPECT_EQ(back.At(39, 23).Content, 'K');
  EXPECT_EQ(EncodeMaze(back), expected);
}

TEST(MazeRecordCodec, OversizedNameLengthIsClamped) {
  std::array<std::uint8_t, 1820> bytes{};
  // Trusting this length would run the name on into the cells; it is cut to the 25 characters of
  // the field.
  bytes[0] = 255;
  Put(bytes, 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");  // 26 letters; the 26th is cell (1, 1)
  EXPECT_EQ(DecodeMaze(bytes).Name.view(), "ABCDEFGHIJKLMNOPQRSTUVWXY");
}

TEST(LevelNameCodec, LengthByteAndTwentyCharacters) {
  std::array<std::uint8_t, 21> bytes{};
  bytes[0] = 9;
  Put(bytes, 1, "The Vault");
  EXPECT_EQ(EncodeLevelName(LevelName(Text("The Vault"))), bytes);
  EXPECT_EQ(DecodeLevelName(bytes).view(), "The Vault");
  // One more than the field holds, the smallest length that has to be clamped.
  bytes[0] = 21;
  Put(bytes, 1, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(DecodeLevelName(bytes).view(), "ABCDEFGHIJKLMNOPQRST");
}

}  // namespace
}  // namespace morvek
