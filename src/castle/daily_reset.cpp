// The first entry of a day: moves, health and potions refilled, the dead revived, and the
// death screens; and the purge of the characters away too long.
#include "castle/daily_reset.h"

#include <cstdint>

#include "db/players.h"
#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "door/screenfile.h"
#include "play/context.h"
#include "play/log.h"

namespace morvek {
namespace {

// Also cuts down a larger stock: 1 potion becomes 4, 3 become 5, and 9 become 5 as well.
constexpr int kMaxPotionsAfterReset = 5;

void ShowDeathScreen(Context& g, const char* file) {
  ShowTextFile(g.term, g.config.AnsiPath.text() + Text::Bytes(file), 23);
}

// The seven spaces at the end wipe the seven characters of "[ENTER]" from the same place.
void WaitForEnterAtBottom(Context& g) {
  WriteRawLine(g.term, "");
  MoveCursor(g.term, 70, 23);
  WriteMarkup(g.term, "\v0\vb[\v1\vbENTER\v0\vb]");
  WaitForEnter(g.term, true);
  MoveCursor(g.term, 70, 23);
  WriteRawLine(g.term, "       ");
}

}  // namespace

void DailyReset(Context& g) {
  PlayerRecord& rec = g.caller.CurrentPlayer;
  ClearScreen(g.term);
  const Text today = DateText(g.term);
  // On a second entry the same day a living player keeps what he has left, and a dead one stays
  // dead until the date changes.
  if (rec.LastDatePlayed == today) {
    if (rec.Alive != 0) return;
    ShowDeathScreen(g, "tdead.ans");
    WaitForEnterAtBottom(g);
    return;
  }
  // Kept before Alive is set to 1, because the wait at the end still has to know it.
  const bool was_dead = rec.Alive == 0;
  if (was_dead) ShowDeathScreen(g, "ydead.ans");
  rec.LastDatePlayed = today;
  // Replaces the old count, so moves left from an earlier day are lost.
  rec.MovesLeft = static_cast<std::uint16_t>(rec.MovesBonus + g.config.MovesPerDay);
  rec.Health = rec.MaxHealth;
  rec.Alive = 1;
  rec.Potions = static_cast<std::uint8_t>(rec.Potions + 3);
  if (rec.Potions > kMaxPotionsAfterReset) rec.Potions = kMaxPotionsAfterReset;
  if (was_dead) WaitForEnterAtBottom(g);
}

void PurgeOldCharacters(Context& g) {
  const Text today = DateText(g.term);
  const auto too_old = [&](const PlayerRecord& rec) {
    // The limit itself is still allowed: with DaysBeforePurge 30, a character away 30 days stays
    // and one away 31 days goes.
    const auto days = static_cast<std::uint32_t>(DaysBetween(rec.LastDatePlayed, today));
    return days > g.config.DaysBeforePurge;
  };
  PurgeOldPlayers(g.db(), too_old, [&](const PlayerRecord& rec) {
    WriteLog(g, rec.CharacterName.text() + " was purged at " + TimeText(g.term) + " on " + today +
                    ", last played " + rec.LastDatePlayed.text());
  });
}

}  // namespace morvek
