// The vending machines' files: vend.dat (StoreItemRecords, six per level) and vending.db
// (VendingMachineRecord, the kind of every machine used so far).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace morvek {

struct VendingMachineRecord {
  static constexpr std::size_t kSize = 4;
  static constexpr std::size_t kMachineLevelOffset = 0;
  static constexpr std::size_t kMachineXOffset = 1;
  static constexpr std::size_t kMachineYOffset = 2;
  static constexpr std::size_t kMachineKindOffset = 3;

  std::uint8_t MachineLevel = 0;  // castle level 1-10
  std::uint8_t MachineX = 0;
  std::uint8_t MachineY = 0;
  std::uint8_t MachineKind = 0;  // 1 or 2
};

inline constexpr char kVendFileName[] = "vend.dat";
inline constexpr char kVendingDbName[] = "vending.db";

// vend.dat: six items per level, three for each of the two machine kinds.
inline constexpr int kVendItemsPerLevel = 6;
inline constexpr int kItemsPerMachine = 3;
inline constexpr int kVendLevels = 10;

// 0-based record of vend.dat where the items of machine `kind` (1, 2) on `level` (1-10) start.
constexpr int VendFirstRecord(int level, int kind) {
  return kVendItemsPerLevel * (level - 1) + kItemsPerMachine * (kind - 1);
}

std::array<std::uint8_t, VendingMachineRecord::kSize> EncodeVendingMachine(
    const VendingMachineRecord& rec);
VendingMachineRecord DecodeVendingMachine(
    std::span<const std::uint8_t, VendingMachineRecord::kSize> bytes);

}  // namespace morvek
