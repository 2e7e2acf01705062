// The item letters of the bargain bin and the vending machines, and the gamble.
#include <algorithm>
#include <cstdint>

#include "door/helpers.h"
#include "door/markup.h"
#include "play/context.h"
#include "shops/store.h"

namespace morvek {
namespace {

// Turns an item letter into its lasting effect on the current player and settles the gamble.
// ApplyItem neither checks nor charges, so its caller must have done both. Ability gains pass
// through one shared ceiling, and once-only letters are noted on the player for CanBuyBargain to
// find later.
constexpr std::int32_t kAbilityCeiling = 65000;

// Rows must stay in rising order of last_draw, because GamblePrize stops at the first one that
// fits.
struct PrizeRow {
  int last_draw;
  std::int32_t prize;
};
// Draws up to and including last_draw win the prize. The 91-94 row also takes the draw 95,
// so that every draw above 60 wins something.
constexpr PrizeRow kPrizes[] = {
    {60, 0}, {80, 400}, {85, 600}, {90, 800}, {95, 1000}, {97, 1500}, {99, 2000}, {100, 6000},
};

// The ceiling lies below the 16-bit limit of 65535, so the cast cannot wrap a large value.
std::uint16_t Capped(std::int64_t value) {
  return static_cast<std::uint16_t>(std::min<std::int64_t>(value, kAbilityCeiling));
}

}  // namespace

// Fractions are dropped: 15 raised by 10 percent is 16, and 9 stays 9. 60000 raised by 15 percent
// would be 69000 and is held at 65000.
std::uint16_t RaiseByPercent(std::uint16_t value, int percent) {
  return Capped(std::int64_t{value} * (100 + percent) / 100);
}

std::uint16_t AddStrength(std::uint16_t value, std::uint16_t strength) {
  return Capped(std::int64_t{value} + strength);
}

// The letters named here may be bought again, within CanBuyBargain's own limits for potions, tents
// and traps. Any other letter counts as once-only, even one that ApplyItem has no effect for.
bool IsOnceLetter(std::uint8_t letter) {
  return !(letter == 'D' || letter == 'E' || letter == 'H' || letter == 'T' ||
           IsTrapLetter(letter));
}

// The quantity matters for potions alone; the other letters ignore it.
void ApplyItem(Context& g, std::uint8_t letter, int quantity) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  switch (letter) {
    case 'A':
      player.Offense = RaiseByPercent(player.Offense, 10);
      break;
    case 'B':
      player.Wisdom = RaiseByPercent(player.Wisdom, 10);
      break;
    case 'C':
    case 'I':
      player.Defense = RaiseByPercent(player.Defense, 15);
      break;
    case 'D':
      GambleDraw(g);
      break;
    case 'E':
      player.Health = player.MaxHealth;
      break;
    case 'F':
      // MovesBonus rises together with MovesLeft here and for 'S', whereas 'M' adds to MovesLeft
      // alone.
      player.MovesBonus = static_cast<std::uint8_t>(player.MovesBonus + 30);
      player.MovesLeft = static_cast<std::uint16_t>(player.MovesLeft + 30);
      break;
    case 'G':
    case 'L':
      player.Offense = RaiseByPercent(player.Offense, 15);
      break;
    case 'H':
      player.Potions = static_cast<std::uint8_t>(player.Potions + quantity);
      break;
    case 'J':
      player.Wisdom = RaiseByPercent(player.Wisdom, 20);
      break;
    case 'K':
      player.Wisdom = RaiseByPercent(player.Wisdom, 25);
      break;
    case 'M':
      player.MovesLeft = static_cast<std::uint16_t>(player.MovesLeft + 20);
      break;
    case 'N':
      player.Defense = RaiseByPercent(player.Defense, 20);
      break;
    case 'S':
      player.MovesBonus = static_cast<std::uint8_t>(player.MovesBonus + 10);
      player.MovesLeft = static_cast<std::uint16_t>(player.MovesLeft + 10);
      break;
    case 'T':
      player.HasTent = 1;
      break;
    case kTrapLetterOdd:
      // Each level has two trap numbers: level 3 gives 5 here and 6 for the even letter. Zero is
      // left to mean no trap.
      player.TrapNumber = static_cast<std::uint8_t>(2 * player.MazeLevel - 1);
      break;
    case kTrapLetterEven:
      player.TrapNumber = static_cast<std::uint8_t>(2 * player.MazeLevel);
      break;
    default:
      break;
  }
  if (IsOnceLetter(letter)) {
    Text used = player.BargainsUsed;
    used.PushBack(letter);
    player.BargainsUsed = used;  // a letter past the 25th is cut off
  }
}

// A draw of 83 passes the rows ending at 60 and 80 and stops at 85, winning 600. Draws beyond the
// table win nothing.
std::int32_t GamblePrize(int r) {
  for (const PrizeRow& row : kPrizes) {
    if (r <= row.last_draw) return row.prize;
  }
  return 0;
}

void GambleDraw(Context& g) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  WriteRawLine(g.term, "");
  // The table counts its draws from 1, hence the added 1.
  const int r = g.random(100) + 1;
  const std::int32_t prize = GamblePrize(r);
  if (prize > 0) {
    WriteMarkup(g.term, "\v1\vgWINNER!  You grab \v1\vw" + NumToText(prize));
    player.Cash += prize;
  } else {
    WriteMarkup(g.term, "\v1\vgSorry you lose!");
  }
}

}  // namespace morvek
