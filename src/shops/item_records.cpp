/*
 * Converts the store's three record types to and from fixed-size byte arrays, placing each field
 * at the offset its struct declares. The shops decode the bytes they read from a RecordFile here
 * before using any field. Each Encode and Decode pair must agree on offsets and string capacities,
 * or existing data files would be misread.
 */
#include "shops/item_records.h"

#include "db/record_codec.h"

namespace morvek {

// The array starts out zeroed. The fields fill it without gaps: name with its length byte at 0 to
// 15, code at 16, price at 17 and 18, text at 19 to 79.
std::array<std::uint8_t, StoreItemRecord::kSize> EncodeStoreItem(const StoreItemRecord& rec) {
  using namespace codec;
  using R = StoreItemRecord;
  std::array<std::uint8_t, R::kSize> bytes{};
  std::span<std::uint8_t> out(bytes);
  PutString(out, R::kItemNameOffset, rec.ItemName);
  PutU8(out, R::kItemCodeOffset, rec.ItemCode);
  PutU16(out, R::kItemPriceOffset, rec.ItemPrice);
  PutString(out, R::kItemTextOffset, rec.ItemText);
  return bytes;
}

// The fixed-extent span makes the caller supply exactly one record of 80 bytes. The capacities 15
// and 60 must match the PString fields.
StoreItemRecord DecodeStoreItem(std::span<const std::uint8_t, StoreItemRecord::kSize> bytes) {
  using namespace codec;
  using R = StoreItemRecord;
  std::span<const std::uint8_t> in(bytes);
  R rec;
  rec.ItemName = GetString<15>(in, R::kItemNameOffset);
  rec.ItemCode = GetU8(in, R::kItemCodeOffset);
  rec.ItemPrice = GetU16(in, R::kItemPriceOffset);
  rec.ItemText = GetString<60>(in, R::kItemTextOffset);
  return rec;
}

std::array<std::uint8_t, ItemInfoRecord::kSize> EncodeItemInfo(const ItemInfoRecord& rec) {
  using namespace codec;
  using R = ItemInfoRecord;
  std::array<std::uint8_t, R::kSize> bytes{};
  std::span<std::uint8_t> out(bytes);
  PutString(out, R::kInfoKeyOffset, rec.InfoKey);
  PutString(out, R::kInfoLine1Offset, rec.InfoLine1);
  PutString(out, R::kInfoLine2Offset, rec.InfoLine2);
  return bytes;
}

// Each string takes one byte more than its capacity, so the key ends before 3 and the first line,
// 79 bytes long, ends before 82.
ItemInfoRecord DecodeItemInfo(std::span<const std::uint8_t, ItemInfoRecord::kSize> bytes) {
  using namespace codec;
  using R = ItemInfoRecord;
  std::span<const std::uint8_t> in(bytes);
  R rec;
  rec.InfoKey = GetString<2>(in, R::kInfoKeyOffset);
  rec.InfoLine1 = GetString<78>(in, R::kInfoLine1Offset);
  rec.InfoLine2 = GetString<78>(in, R::kInfoLine2Offset);
  return rec;
}

std::array<std::uint8_t, KeeperLine::kSize> EncodeKeeperLine(const KeeperLine& rec) {
  std::array<std::uint8_t, KeeperLine::kSize> bytes{};
  codec::PutString(std::span<std::uint8_t>(bytes), KeeperLine::kLineOffset, rec.Line);
  return bytes;
}

KeeperLine DecodeKeeperLine(std::span<const std::uint8_t, KeeperLine::kSize> bytes) {
  KeeperLine rec;
  rec.Line = codec::GetString<78>(std::span<const std::uint8_t>(bytes), KeeperLine::kLineOffset);
  return rec;
}

}  // namespace morvek
