// The store's data records: StoreItemRecord (weapon.dat, armour.dat, bargin.dat, vend.dat),
// ItemInfoRecord (barinfo.dat) and KeeperLine (store-k.dat).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "text/text.h"

namespace morvek {

struct StoreItemRecord {
  static constexpr std::size_t kSize = 80;
  static constexpr std::size_t kItemNameOffset = 0;
  static constexpr std::size_t kItemCodeOffset = 16;
  static constexpr std::size_t kItemPriceOffset = 17;
  static constexpr std::size_t kItemTextOffset = 19;

  PString<15> ItemName;
  // weapon.dat, armour.dat: the strength (1-255); bargin.dat, vend.dat: the item letter.
  std::uint8_t ItemCode = 0;
  std::uint16_t ItemPrice = 0;
  PString<60> ItemText;
};

struct ItemInfoRecord {
  static constexpr std::size_t kSize = 161;
  static constexpr std::size_t kInfoKeyOffset = 0;
  static constexpr std::size_t kInfoLine1Offset = 3;
  static constexpr std::size_t kInfoLine2Offset = 82;

  PString<2> InfoKey;  // an item letter, or a trap number 1-20 in decimal
  PString<78> InfoLine1;
  PString<78> InfoLine2;
};

// Record k - 1 of store-k.dat is the line the store keeper shows on level k.
struct KeeperLine {
  static constexpr std::size_t kSize = 79;
  static constexpr std::size_t kLineOffset = 0;

  PString<78> Line;
};

inline constexpr char kWeaponFileName[] = "weapon.dat";
inline constexpr char kArmourFileName[] = "armour.dat";
inline constexpr char kBargainFileName[] = "bargin.dat";
inline constexpr char kItemInfoFileName[] = "barinfo.dat";
inline constexpr char kKeeperFileName[] = "store-k.dat";

// Each counter offers five items per castle level: records 5 (k - 1) .. 5 (k - 1) + 4 of level k.
inline constexpr int kItemsPerLevel = 5;
inline constexpr int kStoreLevels = 10;

// The two trap letters of the bargain bin: '1' gives trap 2k - 1 on level k, '2' trap 2k.
inline constexpr std::uint8_t kTrapLetterOdd = '1';
inline constexpr std::uint8_t kTrapLetterEven = '2';
inline constexpr bool IsTrapLetter(std::uint8_t code) {
  return code == kTrapLetterOdd || code == kTrapLetterEven;
}
// True for the letters that have an effect: A to N, S, T, '1' and '2'.
inline constexpr bool IsItemLetter(std::uint8_t code) {
  return (code >= 'A' && code <= 'N') || code == 'S' || code == 'T' || IsTrapLetter(code);
}

// Field by field, little-endian; bytes past a string's length are written as zeros. A length
// byte larger than its field is read as the field's capacity.
std::array<std::uint8_t, StoreItemRecord::kSize> EncodeStoreItem(const StoreItemRecord& rec);
StoreItemRecord DecodeStoreItem(std::span<const std::uint8_t, StoreItemRecord::kSize> bytes);
std::array<std::uint8_t, ItemInfoRecord::kSize> EncodeItemInfo(const ItemInfoRecord& rec);
ItemInfoRecord DecodeItemInfo(std::span<const std::uint8_t, ItemInfoRecord::kSize> bytes);
std::array<std::uint8_t, KeeperLine::kSize> EncodeKeeperLine(const KeeperLine& rec);
KeeperLine DecodeKeeperLine(std::span<const std::uint8_t, KeeperLine::kSize> bytes);

}  // namespace morvek
