/*
 * Packs a vending machine's place and kind into four bytes, one per field, and unpacks them
 * through the same offsets.
 */
#include "shops/vend_record.h"

namespace morvek {

std::array<std::uint8_t, VendingMachineRecord::kSize> EncodeVendingMachine(
    const VendingMachineRecord& rec) {
  using R = VendingMachineRecord;
  std::array<std::uint8_t, R::kSize> bytes{};
  // Level 6, x 12, y 3 and kind 2 become the bytes 6, 12, 3, 2.
  bytes[R::kMachineLevelOffset] = rec.MachineLevel;
  bytes[R::kMachineXOffset] = rec.MachineX;
  bytes[R::kMachineYOffset] = rec.MachineY;
  bytes[R::kMachineKindOffset] = rec.MachineKind;
  return bytes;
}

VendingMachineRecord DecodeVendingMachine(
    std::span<const std::uint8_t, VendingMachineRecord::kSize> bytes) {
  using R = VendingMachineRecord;
  R rec;
  rec.MachineLevel = bytes[R::kMachineLevelOffset];
  rec.MachineX = bytes[R::kMachineXOffset];
  rec.MachineY = bytes[R::kMachineYOffset];
  rec.MachineKind = bytes[R::kMachineKindOffset];
  return rec;
}

}  // namespace morvek
