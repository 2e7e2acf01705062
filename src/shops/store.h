// The general store on the entry square of every level, and what the vending machines share
// with it: the item letters and their effects, the gamble and the confirmation dialogues.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "db/player_record.h"
#include "door/keys.h"
#include "shops/item_records.h"
#include "text/text.h"

namespace morvek {

struct Context;

// Runs the store for the caller (CurrentPlayer, as in all of these); returns when he leaves,
// with the level screen's panel, command bar and prompt restored.
void EnterGeneralStore(Context& g);

// The "[ENTER]" pause at column 70 of row 23: waits for CR, blanks the prompt and clears
// rows first_row..last_row.
void EnterPause(Context& g, int first_row, int last_row);

// The number a pick key stands for: its digit, 0 for any other key.
int PickedNumber(Key key);

// ----- Counters -----

enum class Counter { kWeapons, kArmour };

// Slots 1-5 (indices 0-4): the level's five items; slot 6 (index 5): the item the player
// carries (weapon, armour, or the bargain bin's trap).
using CounterList = std::array<StoreItemRecord, 6>;

// Slot 6 of a counter when the player carries nothing there.
StoreItemRecord NothingCarried();
// Slot 6 when the carried strength is in no record of the stock file (the file changed
// since the purchase): the strength itself, priced 0.
StoreItemRecord UnknownCarried(std::uint16_t strength);

// The five items of `level` from weapon.dat or armour.dat, and the carried item.
CounterList LoadCounterList(Context& g, Counter counter);
// The five bargains of the player's level, and the record of the trap he carries.
CounterList LoadBargainList(Context& g);

// The buy and sell dialogues of a counter (the prompt rows 18-23).
void BuyAtCounter(Context& g, Counter counter, const CounterList& list);
void SellAtCounter(Context& g, Counter counter, const CounterList& list);

// ----- The bargain bin -----

// nullopt when the player may buy an item with `letter` here, else the refusal text.
std::optional<Text> CanBuyBargain(const PlayerRecord& player, std::uint8_t letter);
void BuyBargain(Context& g, const CounterList& list);
void ItemInformation(Context& g, const CounterList& list);

// The most potions the player can take at `price` each: what his cash pays for, within the
// five he may carry. A free potion is limited by the five alone.
int MaxPotions(const PlayerRecord& player, std::uint16_t price);
// The quantity prompt of a potion item; 0 for an invalid answer.
int AskPotionQuantity(Context& g, std::uint16_t price);

// ----- Item letters -----

// old * (100 + percent) div 100, at most 65000.
std::uint16_t RaiseByPercent(std::uint16_t value, int percent);
// A strength added to an ability, at most 65000.
std::uint16_t AddStrength(std::uint16_t value, std::uint16_t strength);
// True for the letters recorded in BargainsUsed when bought (every letter but D, E, H, T
// and the two trap letters).
bool IsOnceLetter(std::uint8_t letter);
// Applies the effect of `letter` (quantity q for potions) and records a once-only letter.
void ApplyItem(Context& g, std::uint8_t letter, int quantity);
// The gamble's prize for a draw r of 1-100 (0 for none).
std::int32_t GamblePrize(int r);
// Draws r from 1 to 100, shows the outcome and adds the prize to Cash.
void GambleDraw(Context& g);

}  // namespace morvek
