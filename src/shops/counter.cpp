// The weapons counter and the armour joint: their stock lists, buying and selling back at
// half the price. Also the bargain bin's stock list, read the same way.
#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "platform/files.h"
#include "play/context.h"
#include "shops/store.h"

namespace morvek {
namespace {

// Builds the six-slot lists that the shop screens work from, and carries out buying and selling
// for weapons and armour. Slots 1 to 5 come from the block of stock records for the player's
// level, while slot 6 describes what the player already carries. BuyAtCounter sells from the first
// five slots, and SellAtCounter prices its offer from the sixth, so a list has to be loaded for
// the same counter and the player's current state. Both keep the carried strength and the matching
// ability in step. Stock files are opened from LevelPath and must already exist.
std::unique_ptr<RecordFile> OpenStock(Context& g, const char* name) {
  const Text path = g.config.LevelPath.text() + Text::Bytes(name);
  return g.files().OpenRecords(path.view(), StoreItemRecord::kSize, Files::Mode::kExisting);
}

// Record n (1-based); past the end is a FileError.
StoreItemRecord ReadItem(RecordFile& file, std::uint32_t n) {
  std::array<std::uint8_t, StoreItemRecord::kSize> bytes{};
  file.Read(n, bytes);
  return DecodeStoreItem(bytes);
}

// Slots 1-5: the five records of the player's level.
void LoadLevelItems(Context& g, const char* name, int level, CounterList& list) {
  auto file = OpenStock(g, name);
  // Records are numbered from 1 and lie level after level: level 3 starts at 5 * 2 + 1 = 11 and
  // takes records 11 to 15. The level must be at least 1, as a lower one would become a huge
  // unsigned record number.
  const auto first = static_cast<std::uint32_t>(kItemsPerLevel * (level - 1) + 1);
  for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(kItemsPerLevel); ++i) {
    list[i] = ReadItem(*file, first + i);
  }
}

// Returns a reference so that buying and selling can assign through it; the const overload below
// serves LoadCounterList, which just reads.
std::uint16_t& StrengthOf(PlayerRecord& player, Counter counter) {
  return counter == Counter::kWeapons ? player.WeaponStrength : player.ArmourStrength;
}
std::uint16_t StrengthOf(const PlayerRecord& player, Counter counter) {
  return counter == Counter::kWeapons ? player.WeaponStrength : player.ArmourStrength;
}
// Weapons count towards Offense and armour towards Defense. This pairing must match StrengthOf, or
// a sale would lower a different ability from the one the purchase raised.
std::uint16_t& AbilityOf(PlayerRecord& player, Counter counter) {
  return counter == Counter::kWeapons ? player.Offense : player.Defense;
}

}  // namespace

// A placeholder for display in slot 6. SellAtCounter turns away a strength of 0 before it reads
// that slot, so this record is not priced for sale.
StoreItemRecord NothingCarried() {
  StoreItemRecord rec;
  rec.ItemName = "NOTHING!";
  rec.ItemText = "You want 4 hands?!";
  return rec;
}

// Stands in when no stock record has the carried strength. ItemCode keeps just the low byte, so
// 300 would show as 44; SellAtCounter therefore subtracts the player's own strength field instead.
StoreItemRecord UnknownCarried(std::uint16_t strength) {
  StoreItemRecord rec;
  rec.ItemName = "UNKNOWN";
  rec.ItemCode = static_cast<std::uint8_t>(strength);
  return rec;
}

CounterList LoadCounterList(Context& g, Counter counter) {
  const PlayerRecord& player = g.caller.CurrentPlayer;
  const char* name = counter == Counter::kWeapons ? kWeaponFileName : kArmourFileName;
  CounterList list;
  LoadLevelItems(g, name, player.MazeLevel, list);
  const std::uint16_t strength = StrengthOf(player, counter);
  // The whole file is searched even for strength 0, so that an empty file is refused.
  auto file = OpenStock(g, name);
  // The search runs over all levels, since the carried item may have been bought on an earlier one
  // and be absent from slots 1 to 5.
  const std::uint32_t count = file->Count();
  std::optional<StoreItemRecord> carried;
  // The end is tested after the read, so record 1 is requested even when the count is 0, and that
  // read raises the FileError.
  for (std::uint32_t n = 1;; ++n) {
    StoreItemRecord rec = ReadItem(*file, n);
    // A stock record's ItemCode is the item's strength, which is how the carried item is
    // recognised; the first match wins.
    if (rec.ItemCode == strength) {
      carried = rec;
      break;
    }
    if (n >= count) break;
  }
  if (strength == 0) {
    list[5] = NothingCarried();
  } else {
    list[5] = carried ? *carried : UnknownCarried(strength);
  }
  return list;
}

CounterList LoadBargainList(Context& g) {
  const PlayerRecord& player = g.caller.CurrentPlayer;
  CounterList list;
  LoadLevelItems(g, kBargainFileName, player.MazeLevel, list);
  // Without a trap, slot 6 keeps its default record and the file is not searched.
  if (player.TrapNumber == 0) return list;
  // The j-th trap record of the file is trap number j; too few of them is a FileError.
  auto file = OpenStock(g, kBargainFileName);
  int traps = 0;
  // There is no end test: the loop leaves on the wanted trap or through the FileError of a read
  // past the last record.
  for (std::uint32_t n = 1;; ++n) {
    StoreItemRecord rec = ReadItem(*file, n);
    // The counter moves on trap records alone, because the letter is tested first. For TrapNumber
    // 3, two trap records are passed over and the third is copied.
    if (IsTrapLetter(rec.ItemCode) && ++traps == player.TrapNumber) {
      list[5] = rec;
      break;
    }
  }
  return list;
}

void BuyAtCounter(Context& g, Counter counter, const CounterList& list) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  WriteMarkupLine(g.term, "\v1\vwBuy");
  // One item per counter may be carried, so the purchase below can overwrite the strength, which
  // is known to be 0.
  if (StrengthOf(player, counter) != 0) {
    WriteMarkupLine(g.term, counter == Counter::kWeapons
                           ? Text("\v1\vpTake a look pal, you are carrying a weapon!")
                           : Text("\v1\vpAhhh my friend, you already have some armour"));
    EnterPause(g, 18, 23);
    return;
  }
  WriteMarkup(g.term, "\v0\vg[\v1CASH=\vw" + NumToText(player.Cash) + "\v0\vg] " +
                     "\v1\vgPick the item \vw# \vgor (\vwQ\vg=Quit) : \vw");
  const int n = PickedNumber(GetKey(g.term, false).Upper());
  if (n < 1 || n > 5) {
    WriteRawLine(g.term, "Naw ferget it ...");
    EnterPause(g, 18, 23);
    return;
  }
  const StoreItemRecord& item = list[n - 1];
  WriteRawLine(g.term, item.ItemName);
  if (item.ItemPrice > player.Cash) {
    WriteMarkupLine(g.term, "\v1\vpSorry pal, you don't got the cash");
    EnterPause(g, 18, 23);
    return;
  }
  WriteMarkupLine(g.term, "\v1\vp" + item.ItemText.text());
  WriteMarkup(g.term, "\v1\vbYou sure? (\vwY\vb/n) : \vw");
  if (AskYes(g.term, true)) {
    WriteRawLine(g.term, "Yeah give me it!");
    player.Cash -= item.ItemPrice;
    StrengthOf(player, counter) = item.ItemCode;
    // The same ItemCode goes into the strength and onto the ability, so that a later sale knows
    // how much to take off.
    AbilityOf(player, counter) = AddStrength(AbilityOf(player, counter), item.ItemCode);
  } else {
    WriteRawLine(g.term, "Naw ferget it ..");
  }
  EnterPause(g, 18, 23);
}

void SellAtCounter(Context& g, Counter counter, const CounterList& list) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  WriteMarkupLine(g.term, "\v1\vwSell");
  if (StrengthOf(player, counter) == 0) {
    WriteRawLine(g.term, counter == Counter::kWeapons
                        ? Text("You wanna sell me your hands?  Get outta here!")
                        : Text("Can't sell your skin, get outta here!"));
    EnterPause(g, 18, 23);
    return;
  }
  const StoreItemRecord& carried = list[5];
  // Whole-number division drops the odd unit: a price of 75 brings 37.
  const std::int32_t half = carried.ItemPrice / 2;
  WriteMarkupLine(g.term, "\v1\vpAhhh you wish to sell your \vw" + carried.ItemName.text() +
                         "\vp, I'll give you \vw" + NumToText(half));
  WriteMarkup(g.term, "\v1\vbYou will have \v1\vw" + NumToText(player.Cash + half) +
                     "\v1\vb.  You sure? (\vwY\vb/n) : \vw");
  if (AskYes(g.term, true)) {
    WriteRawLine(g.term, "Yeah take it from me!");
    player.Cash += half;
    // The carried strength is slot 6's ItemCode whenever the record was found.
    const int strength = StrengthOf(player, counter);
    // The strength was copied just above because this line clears it and the subtraction still
    // needs it.
    StrengthOf(player, counter) = 0;
    std::uint16_t& ability = AbilityOf(player, counter);
    // The difference is held at 0 before it is narrowed; otherwise ability 10 less strength 15
    // would wrap round to 65531.
    ability = static_cast<std::uint16_t>(std::max(0, ability - strength));
  } else {
    WriteRawLine(g.term, "Naw ferget it ..");
  }
  EnterPause(g, 18, 23);
}

}  // namespace morvek
