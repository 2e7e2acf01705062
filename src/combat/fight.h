// Fights on the caller's screen: the exchanges and runs of the fight's rules (fight_rules.h)
// drawn in the text area, the paging of the fight text, and the pieces every kind of fight
// shares (the search line, the pause).
#pragma once

#include <cstdint>

#include "combat/fight_rules.h"
#include "combat/fighter.h"

namespace morvek {

struct Context;

// Advances the fight text by one row (16-23); at row 23 the [ENTER] pause comes first and
// the text area is cleared, continuing on row 16. The cursor ends at column 1 of the row.
void NextFightLine(Context& g, int& row);

// The fight of the caller (CurrentPlayer) against `opponent` in rows 17-23, drawn as its
// rounds happen. What a blow or a run does to the caller goes into CurrentPlayer once its
// line is written; the opponent is changed in place.
FightEnd Fight(Context& g, Fighter& opponent);

// The caller tries to run away (AttemptRun): an escape line of run.txt when he gets away,
// otherwise the damage he took (which CurrentPlayer then holds, and which may kill him). True
// when he got away.
bool TryToRun(Context& g);

// "Searching you find <coins> in coin, and earn <experience> experience!" at the cursor.
void WriteSearchFinds(Context& g, std::int32_t coins, std::uint32_t experience);
// The [ENTER] prompt at column 70 of row 23 and the wait for CR.
void FightEnterPause(Context& g);

}  // namespace morvek
