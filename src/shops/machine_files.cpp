// The vending machines' files: the kind of every machine used so far (vending.db) and the
// stock of both kinds on every level (vend.dat).
#include <array>
#include <cstdint>

#include "door/helpers.h"
#include "platform/files.h"
#include "play/context.h"
#include "shops/item_records.h"
#include "shops/vend_record.h"
#include "shops/vending.h"

namespace morvek {

// Looks the machine up by level and square. One not yet listed gets the kind that follows the last
// one listed for its level, and is saved so that later calls return the same kind.
int MachineKindFor(Context& g, int level, int x, int y) {
  const Text path = g.config.DatabasePath.text() + kVendingDbName;
  auto file = g.files().OpenRecords(path.view(), VendingMachineRecord::kSize, Files::Mode::kCreate);
  // Locked before counting, so that no other caller can add the same machine between the scan and
  // the write.
  file->LockWhole();
  const std::uint32_t count = file->Count();
  int remembered = 0;
  for (std::uint32_t n = 1; n <= count; ++n) {
    std::array<std::uint8_t, VendingMachineRecord::kSize> bytes{};
    file->Read(n, bytes);
    const VendingMachineRecord rec = DecodeVendingMachine(bytes);
    if (rec.MachineLevel != level) continue;
    if (rec.MachineX == x && rec.MachineY == y) return rec.MachineKind;
    remembered = rec.MachineKind;
  }
  // The first machine of a level gets 0 + 1 = 1; after a 1 comes 2, and after a 2 the 3 wraps back
  // to 1.
  int kind = remembered + 1;
  if (kind > 2) kind = 1;
  VendingMachineRecord rec;
  // Level and square must fit in a byte: a larger value would be cut here and never match its
  // record in the scan.
  rec.MachineLevel = static_cast<std::uint8_t>(level);
  rec.MachineX = static_cast<std::uint8_t>(x);
  rec.MachineY = static_cast<std::uint8_t>(y);
  rec.MachineKind = static_cast<std::uint8_t>(kind);
  file->Write(0, EncodeVendingMachine(rec));
  file->Close();
  return kind;
}

MachineItems LoadMachineItems(Context& g, int level, int kind) {
  const Text path = g.config.LevelPath.text() + kVendFileName;
  auto file = g.files().OpenRecords(path.view(), StoreItemRecord::kSize, Files::Mode::kExisting);
  // VendFirstRecord counts from 0 and Read from 1, hence the + 1.
  const auto first = static_cast<std::uint32_t>(VendFirstRecord(level, kind) + 1);
  MachineItems items;
  for (std::uint32_t i = 0; i < items.size(); ++i) {
    std::array<std::uint8_t, StoreItemRecord::kSize> bytes{};
    file->Read(first + i, bytes);
    const StoreItemRecord rec = DecodeStoreItem(bytes);
    MachineItem& item = items[i];
    item.ItemName = rec.ItemName;
    // The two trap letters become the trap's number for this level: on level 4, '1' gives "7" and
    // '2' gives "8". Other letters stay as one-character text.
    if (rec.ItemCode == kTrapLetterOdd) {
      item.ItemCodeText = NumToText(2 * level - 1);
    } else if (rec.ItemCode == kTrapLetterEven) {
      item.ItemCodeText = NumToText(2 * level);
    } else {
      Text code;
      code.PushBack(rec.ItemCode);
      item.ItemCodeText = code;
    }
    item.ItemPrice = rec.ItemPrice;
    item.ItemText = rec.ItemText;
  }
  return items;
}

}  // namespace morvek
