// The vending machines in the walls of a level.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "db/player_record.h"
#include "text/text.h"

namespace morvek {

struct Context;

// Runs the machine on the caller's square (CurrentPlayer, as in all of these);
// `can_move` is the level loop's flag, passed on to the level screen's redraws.
void UseVendingMachine(Context& g, bool can_move);

// The kind (1 or 2) of the machine on (x, y) of `level`, from vending.db. A machine used
// for the first time takes the kind after the last one recorded for its level (1 when the
// level has none, 1 again after 2) and is appended; the file is created when missing and
// held locked from the read to the append, so two nodes never give one level two kind-1
// machines.
int MachineKindFor(Context& g, int level, int x, int y);

struct MachineItem {
  PString<15> ItemName;
  // The item letter as a text; a trap letter becomes the number of the trap it gives on the
  // machine's level ("11" for letter '1' on level 6).
  PString<2> ItemCodeText;
  std::uint16_t ItemPrice = 0;
  PString<60> ItemText;
};
using MachineItems = std::array<MachineItem, 3>;

// The three items of machine `kind` on `level` from vend.dat.
MachineItems LoadMachineItems(Context& g, int level, int kind);
// The trap number 1-20 an item's code text reads as, or 0 when it is no trap.
int MachineTrapNumber(const MachineItem& item);
// nullopt when the player may buy the item, else the refusal text (without its colour).
std::optional<Text> CanBuyFromMachine(const PlayerRecord& player, const MachineItem& item);
// The buy and information dialogues of the machine (rows 19-23).
void BuyFromMachine(Context& g, const MachineItems& items);
void MachineInformation(Context& g, const MachineItems& items);

}  // namespace morvek
