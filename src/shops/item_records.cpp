/*
 * Converts the store's three record types to and from their fixed-size byte images. One table per
 * type pairs byte offsets with members, and each Encode or Decode function passes its record or
 * bytes to the shared codec. The spans have a fixed extent, so an array of another size does not
 * compile.
 */
#include "shops/item_records.h"

#include "db/record_codec.h"

namespace morvek {

constexpr auto FieldsOf(std::type_identity<StoreItemRecord>) {
  using R = StoreItemRecord;
  using codec::Field;
  // The name's length byte and 15 characters fill bytes 0-15, and the price takes bytes 17-18.
  // That odd offset is why the struct's own aligned memory layout cannot serve as the file layout.
  return codec::Table{
      Field{R::kItemNameOffset, &R::ItemName},
      Field{R::kItemCodeOffset, &R::ItemCode},
      Field{R::kItemPriceOffset, &R::ItemPrice},
      Field{R::kItemTextOffset, &R::ItemText},
  };
}

constexpr auto FieldsOf(std::type_identity<ItemInfoRecord>) {
  using R = ItemInfoRecord;
  using codec::Field;
  return codec::Table{
      Field{R::kInfoKeyOffset, &R::InfoKey},
      Field{R::kInfoLine1Offset, &R::InfoLine1},
      Field{R::kInfoLine2Offset, &R::InfoLine2},
  };
}

constexpr auto FieldsOf(std::type_identity<KeeperLine>) {
  return codec::Table{
      codec::Field{KeeperLine::kLineOffset, &KeeperLine::Line},
  };
}

std::array<std::uint8_t, StoreItemRecord::kSize> EncodeStoreItem(const StoreItemRecord& rec) {
  return codec::Encode(rec);
}

StoreItemRecord DecodeStoreItem(std::span<const std::uint8_t, StoreItemRecord::kSize> bytes) {
  return codec::Decode<StoreItemRecord>(bytes);
}

std::array<std::uint8_t, ItemInfoRecord::kSize> EncodeItemInfo(const ItemInfoRecord& rec) {
  return codec::Encode(rec);
}

ItemInfoRecord DecodeItemInfo(std::span<const std::uint8_t, ItemInfoRecord::kSize> bytes) {
  return codec::Decode<ItemInfoRecord>(bytes);
}

std::array<std::uint8_t, KeeperLine::kSize> EncodeKeeperLine(const KeeperLine& rec) {
  return codec::Encode(rec);
}

KeeperLine DecodeKeeperLine(std::span<const std::uint8_t, KeeperLine::kSize> bytes) {
  return codec::Decode<KeeperLine>(bytes);
}

}  // namespace morvek
