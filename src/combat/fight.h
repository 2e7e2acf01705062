// Fights: the exchange of blows between the caller and one opponent, running away, the
// paging of the fight text, and the pieces every kind of fight shares (rewards, the pause).
#pragma once

#include <cstdint>

#include "db/player_record.h"
#include "text/text.h"

namespace morvek {

struct Context;
class Random;

// Experience never grows past this.
inline constexpr std::uint16_t kMaxExperience = 65000;

// The damage of one hit: offense div 5 rolls of 1-5, plus 1 to offense mod 5 (1 when that
// is 0). Offense 0 deals 1.
std::uint16_t DamageRoll(Random& random, std::uint16_t offense);
// One blow's hit test: 2 x Random(attack) + 1 against Random(defense) + 1; the blow hits
// when the first is at least the second. Defense 0 never saves.
bool BlowHits(Random& random, std::uint16_t attack, std::uint16_t defense);

// Advances the fight text by one row (16-23); at row 23 the [ENTER] pause comes first and
// the text area is cleared, continuing on row 16. The cursor ends at column 1 of the row.
void NextFightLine(Context& g, int& row);

// The fight of the caller (CurrentPlayer) against `opponent`, both changed in place,
// in rows 17-23. True when the opponent's Health reached 0; false when the player's did or
// he ran away. Hit points never go below 0.
bool Fight(Context& g, PlayerRecord& opponent);

// An attempt to run away: true with an escape line of run.txt; otherwise the player is hit
// for 1 to 5 x MazeLevel points, which may kill him (Alive 0).
bool TryToRun(Context& g);

// Experience plus a gain, stopping at kMaxExperience.
std::uint16_t AddExperience(std::uint16_t experience, std::uint32_t gain);
// Cash plus signed coins, wrapping as the 32-bit record field does.
std::int32_t AddCoins(std::int32_t cash, std::int64_t coins);
// The cash share `percent` of `cash` (div 100, the remainder dropped).
std::int32_t ShareOf(std::int32_t cash, std::uint8_t percent);

// "Searching you find <coins> in coin, and earn <experience> experience!" at the cursor.
void WriteSearchFinds(Context& g, std::int32_t coins, std::uint32_t experience);
// The [ENTER] prompt at column 70 of row 23 and the wait for CR.
void FightEnterPause(Context& g);

}  // namespace morvek
