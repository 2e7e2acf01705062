// The bargain bin: what may be bought, buying with the potion quantity, and the information
// on an item from barinfo.dat.
#include <algorithm>
#include <array>
#include <cstdint>

#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "platform/files.h"
#include "play/context.h"
#include "shops/store.h"

namespace morvek {
namespace {

// Sells and explains the five bargain items of the player's level from a CounterList that the
// caller has loaded. A purchase passes through CanBuyBargain, then the price check, then
// AskPotionQuantity for potions, and is charged just before ApplyItem hands it over. Refusals and
// the final answer end in EnterPause and change nothing on the player unless the sale is
// confirmed. ItemInformation uses the same slots but looks its text up in a separate record file.
constexpr std::uint8_t kPotionLetter = 'H';
constexpr std::uint8_t kTentLetter = 'T';
// The refusal text in CanBuyBargain spells this limit out as 5, so the two have to change
// together.
constexpr int kMaxCarriedPotions = 5;

// BargainsUsed is a plain run of item letters, to which ApplyItem appends each once-only purchase.
bool LetterUsed(const PlayerRecord& player, std::uint8_t letter) {
  const Text& used = player.BargainsUsed;
  return std::find(used.begin(), used.end(), letter) != used.end();
}

// The barinfo.dat key of a bargain item on `level`: its letter, or for a trap letter the
// number of the trap it gives there.
Text InfoKeyOf(std::uint8_t letter, int level) {
  // On level 3 the odd trap letter gives key "5" and the even one "6", the same numbers ApplyItem
  // stores in TrapNumber.
  if (letter == kTrapLetterOdd) return NumToText(2 * level - 1);
  if (letter == kTrapLetterEven) return NumToText(2 * level);
  Text key;
  key.PushBack(letter);
  return key;
}

}  // namespace

// Gives the refusal to show, or nullopt when the item may be bought. Cash is not looked at here;
// BuyBargain checks it afterwards.
std::optional<Text> CanBuyBargain(const PlayerRecord& player, std::uint8_t letter) {
  if (letter == kPotionLetter && player.Potions >= kMaxCarriedPotions) {
    return Text("\v1\vcYou may only carry 5 potions with you at a time ...");
  }
  if (letter == kTentLetter && player.HasTent != 0) {
    return Text("\v1\vcYou already have some camouflage ...");
  }
  if (IsTrapLetter(letter) && player.TrapNumber != 0) {
    return Text("\v1\vcYou can only carry one trap at a time!");
  }
  // Potions, tents and traps are not recorded by ApplyItem, so their limits rest on the checks
  // above rather than on this one.
  if (LetterUsed(player, letter)) return Text("\v1\vcSorry you can only purchase this once!");
  return std::nullopt;
}

// The smaller of what the player can carry and what the cash covers. With 3 potions, 1000 cash and
// a price of 300, there is room for 2 and money for 3, so the answer is 2.
int MaxPotions(const PlayerRecord& player, std::uint16_t price) {
  const int room = std::max(0, kMaxCarriedPotions - int{player.Potions});
  // A free item is limited by room alone; this also keeps the division below from dividing by
  // zero.
  if (price == 0) return room;
  return static_cast<int>(std::min<std::int64_t>(std::max(0, player.Cash) / price, room));
}

int AskPotionQuantity(Context& g, std::uint16_t price) {
  const PlayerRecord& player = g.caller.CurrentPlayer;
  const int max = MaxPotions(player, price);
  WriteMarkup(g.term, "\v1\vcHow many potions do you want? \vb(\vw" + NumToText(max) + " Max\vb) \vw: ");
  const Key key = GetKey(g.term, false);
  // Enter takes the maximum. The number is echoed before it is checked, so the player sees what
  // was picked even when it is refused.
  int q = key == Key::kEnter ? max : PickedNumber(key);
  WriteRawLine(g.term, NumToText(q));
  // Too large a number is turned into 0 instead of being lowered to the maximum, and BuyBargain
  // reports 0 as an invalid quantity.
  if (q > max) q = 0;
  return q;
}

void BuyBargain(Context& g, const CounterList& list) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  WriteRawLine(g.term, "Buy");
  WriteMarkup(g.term, "\v0\vg[\v1CASH=\vw" + NumToText(player.Cash) + "\v0\vg] " +
                     "\v1\vgPick the item \vw# \vgor (\vwQ\vg=Quit) : \vw");
  const int n = PickedNumber(GetKey(g.term, false).Upper());
  // Slot 6 holds the trap already carried and is not for sale, so picks stop at 5.
  if (n < 1 || n > 5) {
    WriteMarkupLine(g.term, "Naw ferget it ...");
    EnterPause(g, 18, 23);
    return;
  }
  const StoreItemRecord& item = list[n - 1];
  const std::uint8_t letter = item.ItemCode;
  WriteRawLine(g.term, item.ItemName);
  if (const auto refusal = CanBuyBargain(player, letter)) {
    WriteMarkupLine(g.term, *refusal);
    EnterPause(g, 18, 23);
    return;
  }
  // This covers one unit; for several potions MaxPotions has already kept the total within the
  // cash.
  if (item.ItemPrice > player.Cash) {
    WriteMarkupLine(g.term, "\v1\vcYou don't got the cash on you!  Get outta here!");
    EnterPause(g, 18, 23);
    return;
  }
  const int q = letter == kPotionLetter ? AskPotionQuantity(g, item.ItemPrice) : 1;
  if (q == 0) {
    WriteMarkupLine(g.term, "Invalid quantity man, type something better!");
    EnterPause(g, 18, 23);
    return;
  }
  // The total can outgrow 16 bits: 5 potions at 20000 cost 100000.
  const std::int32_t total = q * std::int32_t{item.ItemPrice};
  WriteMarkupLine(
      g.term, "\v1\vpThe \vw" + item.ItemName.text() + " \vpwill cost " + "you \vw" + NumToText(total));
  WriteMarkup(g.term, "\v1\vbYou sure? (\vwY\vb/n) : \vw");
  if (AskYes(g.term, true)) {
    WriteRaw(g.term, "Give it to me!");
    // The price is taken before the item acts, so a gamble's prize is added to what is left.
    player.Cash -= total;
    ApplyItem(g, letter, q);
  } else {
    WriteRaw(g.term, "Naw i can't afford that");
  }
  EnterPause(g, 18, 23);
}

void ItemInformation(Context& g, const CounterList& list) {
  const PlayerRecord& player = g.caller.CurrentPlayer;
  WriteRawLine(g.term, "Information please");
  WriteMarkup(g.term, "\v1\vgPick the item \vw# \vgor (\vwQ\vg=Quit) : \vw");
  const int n = PickedNumber(GetKey(g.term, false).Upper());
  if (n < 1 || n > 5) {
    WriteMarkupLine(g.term, "Naw ferget it ...");
    EnterPause(g, 18, 23);
    return;
  }
  const StoreItemRecord& item = list[n - 1];
  WriteRawLine(g.term, item.ItemName);
  const Text key = InfoKeyOf(item.ItemCode, player.MazeLevel);
  // The apology stands unless a record matches, which also covers an info file with no records.
  Text line1("Sorry I don't know anything about that item ...");
  Text line2;
  const Text path = g.config.LevelPath.text() + kItemInfoFileName;
  auto file = g.files().OpenRecords(path.view(), ItemInfoRecord::kSize, Files::Mode::kExisting);
  const std::uint32_t count = file->Count();
  for (std::uint32_t r = 1; r <= count; ++r) {
    std::array<std::uint8_t, ItemInfoRecord::kSize> bytes{};
    file->Read(r, bytes);
    const ItemInfoRecord info = DecodeItemInfo(bytes);
    // Trailing blanks in the stored key are dropped before comparing, and the first match ends the
    // search.
    if (TrimRight(info.InfoKey) == key) {
      line1 = TrimRight(info.InfoLine1);
      line2 = TrimRight(info.InfoLine2);
      break;
    }
  }
  WriteMarkupLine(g.term, "\v1\vp" + line1);
  WriteMarkupLine(g.term, "\v1\vp" + line2);
  EnterPause(g, 18, 23);
}

}  // namespace morvek
