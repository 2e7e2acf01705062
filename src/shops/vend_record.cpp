/*
 * Maps the four one-byte fields of a vending machine's record to their places in the file. The
 * table in FieldsOf pairs each offset with its member, and encoding and decoding both go through
 * the codec.
 */
#include "shops/vend_record.h"

#include "db/record_codec.h"

namespace morvek {

constexpr auto FieldsOf(std::type_identity<VendingMachineRecord>) {
  using R = VendingMachineRecord;
  using codec::Field;
  return codec::Table{
      Field{R::kMachineLevelOffset, &R::MachineLevel},
      Field{R::kMachineXOffset, &R::MachineX},
      Field{R::kMachineYOffset, &R::MachineY},
      Field{R::kMachineKindOffset, &R::MachineKind},
  };
}

std::array<std::uint8_t, VendingMachineRecord::kSize> EncodeVendingMachine(
    const VendingMachineRecord& rec) {
  return codec::Encode(rec);
}

VendingMachineRecord DecodeVendingMachine(
    std::span<const std::uint8_t, VendingMachineRecord::kSize> bytes) {
  return codec::Decode<VendingMachineRecord>(bytes);
}

}  // namespace morvek
