// Byte-exact round trips of the content records, and reading damaged length bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>

#include "combat/gate_record.h"
#include "combat/monster_record.h"
#include "shops/item_records.h"
#include "shops/trap_record.h"
#include "shops/vend_record.h"

namespace morvek {
namespace {

// Fills each content record with telling values, encodes it and checks single bytes at their fixed
// offsets, then decodes and encodes again to compare the whole array. U16At reads two bytes with
// the low one first, the order in which the records keep their numbers. Texts are a length byte
// followed by a field of fixed width, so a short text does not move the fields behind it. Further
// tests cover damaged lengths on reading and the file names made from a level number.
template <std::size_t N>
std::uint16_t U16At(const std::array<std::uint8_t, N>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

TEST(ContentRecords, MonsterBytesAndRoundTrip) {
  MonsterRecord m;
  m.Name = Text("Grumbling Teapot");
  // The two bytes differ, so a swapped order would show at offsets 21 and 22.
  m.Offense = 0x1234;
  m.Defense = 7;
  m.Health = 300;
  m.Experience = 65000;
  // A negative sum shows that the four bytes are signed: -2 is FE FF FF FF at offsets 29 to 32.
  m.Cash = -2;
  m.WeaponStrength = 1;
  m.ArmourStrength = 2;
  m.AttackPhrase1 = Text("scalded");
  m.AttackPhrase2 = Text("splashed");
  m.AttackPhrase3 = Text("lidded");
  const auto b = EncodeMonster(m);
  EXPECT_EQ(b[0], 16);
  EXPECT_EQ(b[1], 'G');
  EXPECT_EQ(b[17], 0);  // zeros past the name
  EXPECT_EQ(b[21], 0x34);
  EXPECT_EQ(b[22], 0x12);
  EXPECT_EQ(U16At(b, 25), 300);
  EXPECT_EQ(U16At(b, 27), 65000);
  EXPECT_EQ(b[29], 0xFE);
  EXPECT_EQ(b[32], 0xFF);
  // The length of "scalded". Each phrase takes 16 bytes, one for the length and 15 for text, so
  // the three start at 37, 53 and 69.
  EXPECT_EQ(b[37], 7);
  EXPECT_EQ(b[69], 6);
  EXPECT_EQ(b[70], 'l');

  const MonsterRecord back = DecodeMonster(b);
  EXPECT_EQ(back.Name.view(), "Grumbling Teapot");
  EXPECT_EQ(back.Offense, 0x1234);
  EXPECT_EQ(back.Cash, -2);
  EXPECT_EQ(back.AttackPhrase2.view(), "splashed");
  // Comparing every byte also covers the fields that are not checked one by one.
  EXPECT_EQ(EncodeMonster(back), b);
}

TEST(ContentRecords, GatekeeperOffsets) {
  GatekeeperRecord g;
  g.Name = Text("Sir Reginald the Unhurried");  // 26 characters: cut to 25
  g.Offense = 1;
  g.Defense = 2;
  g.Health = 3;
  g.Experience = 4;
  g.Cash = 100000;
  g.WeaponStrength = 5;
  g.ArmourStrength = 6;
  // The first two phrases stay empty but keep their 16 bytes each, so the third still starts at 42
  // + 32 = 74.
  g.AttackPhrase3 = Text("x");
  const auto b = EncodeGatekeeper(g);
  EXPECT_EQ(b[0], 25);
  // The name takes 1 + 25 bytes, so the numbers begin at 26, two bytes each up to the four-byte
  // Cash at 34.
  EXPECT_EQ(b[26], 1);
  EXPECT_EQ(b[28], 2);
  EXPECT_EQ(b[30], 3);
  EXPECT_EQ(b[32], 4);
  EXPECT_EQ(b[34], 0xA0);  // 100000 = 0x000186A0
  EXPECT_EQ(b[35], 0x86);
  EXPECT_EQ(b[36], 0x01);
  EXPECT_EQ(b[38], 5);
  EXPECT_EQ(b[40], 6);
  EXPECT_EQ(b[74], 1);
  EXPECT_EQ(b[75], 'x');
  EXPECT_EQ(EncodeGatekeeper(DecodeGatekeeper(b)), b);
}

TEST(ContentRecords, StoreRecordsRoundTrip) {
  StoreItemRecord item;
  item.ItemName = Text("Soggy Biscuit");
  item.ItemCode = 'H';
  // The largest price that two unsigned bytes can hold.
  item.ItemPrice = 65535;
  item.ItemText = Text("Restores a little courage and most of your teeth.");
  const auto b = EncodeStoreItem(item);
  EXPECT_EQ(b[16], 'H');
  EXPECT_EQ(U16At(b, 17), 65535);
  EXPECT_EQ(b[19], item.ItemText.size());
  EXPECT_EQ(EncodeStoreItem(DecodeStoreItem(b)), b);

  ItemInfoRecord info;
  info.InfoKey = Text("12");
  info.InfoLine1 = Text("line one");
  info.InfoLine2 = Text("line two");
  const auto ib = EncodeItemInfo(info);
  EXPECT_EQ(ib[0], 2);
  EXPECT_EQ(ib[3], 8);
  EXPECT_EQ(ib[82], 8);
  EXPECT_EQ(ib[83], 'l');
  EXPECT_EQ(EncodeItemInfo(DecodeItemInfo(ib)), ib);

  KeeperLine line;
  line.Line = Text("Mind the cat.");
  const auto kb = EncodeKeeperLine(line);
  EXPECT_EQ(kb[0], 13);
  EXPECT_EQ(DecodeKeeperLine(kb).Line.view(), "Mind the cat.");

  const VendingMachineRecord vm{3, 14, 20, 2};
  const auto vb = EncodeVendingMachine(vm);
  EXPECT_EQ(vb, (std::array<std::uint8_t, 4>{3, 14, 20, 2}));
  EXPECT_EQ(DecodeVendingMachine(vb).MachineKind, 2);
  // For the same first argument, the second kind starts three records after the first.
  EXPECT_EQ(VendFirstRecord(3, 1), 12);
  EXPECT_EQ(VendFirstRecord(3, 2), 15);
}

TEST(ContentRecords, TrapOffsets) {
  TrapRecord t;
  t.TrapNo = 20;
  t.TrapName = Text("Custard Pit");
  t.TrapEffect = 'X';
  t.TrapLow = 10;
  t.TrapHigh = 0x0102;
  // Three different lengths, so that exchanged lines would show. Each line takes 1 + 78 bytes,
  // which puts the lengths at 32, 111 and 190.
  t.TrapText1 = Text("a");
  t.TrapText2 = Text("bb");
  t.TrapText3 = Text("ccc");
  const auto b = EncodeTrap(t);
  EXPECT_EQ(b[0], 20);
  EXPECT_EQ(b[1], 11);
  EXPECT_EQ(b[27], 'X');
  EXPECT_EQ(U16At(b, 28), 10);
  EXPECT_EQ(U16At(b, 30), 0x0102);
  EXPECT_EQ(b[32], 1);
  EXPECT_EQ(b[111], 2);
  EXPECT_EQ(b[190], 3);
  EXPECT_EQ(b[193], 'c');
  EXPECT_EQ(EncodeTrap(DecodeTrap(b)), b);
}

// A damaged length byte must not read past its field into the next one.
TEST(ContentRecords, OverlongLengthBytesAreClamped) {
  std::array<std::uint8_t, MonsterRecord::kSize> mb{};
  // Every byte past a length is a readable letter, so only the field's width can end the text: 200
  // becomes 20 and 255 becomes 15.
  mb.fill('z');
  mb[MonsterRecord::kNameOffset] = 200;
  mb[MonsterRecord::kAttackPhrase3Offset] = 255;
  const MonsterRecord m = DecodeMonster(mb);
  EXPECT_EQ(m.Name.size(), 20u);
  EXPECT_EQ(m.AttackPhrase3.size(), 15u);

  std::array<std::uint8_t, ItemInfoRecord::kSize> ib{};
  ib[ItemInfoRecord::kInfoKeyOffset] = 9;
  ib[1] = 'A';
  ib[2] = ' ';
  ib[3] = 5;  // would be read as part of the key if the length were trusted
  // The length 9 is cut to the key's two characters, and the trailing space is kept as part of the
  // key.
  EXPECT_EQ(DecodeItemInfo(ib).InfoKey.view(), "A ");

  std::array<std::uint8_t, TrapRecord::kSize> tb{};
  tb[TrapRecord::kTrapText3Offset] = 250;
  EXPECT_EQ(DecodeTrap(tb).TrapText3.size(), 78u);
}

TEST(ContentRecords, FileNamesUseTheLevelsLastDigit) {
  EXPECT_EQ(MonsterFileName(1), "LEVEL1.DAT");
  // Level 10 gives the digit 0, which none of the levels 1 to 9 uses, so ten levels get ten
  // different names.
  EXPECT_EQ(MonsterFileName(10), "LEVEL0.DAT");
  EXPECT_EQ(GatekeeperPictureName(3), "gatek3.ans");
  EXPECT_EQ(KeyPictureName(10), "key0.ans");
}

}  // namespace
}  // namespace morvek
