// What entering the castle does first: the new-day rules with the death screens, and the
// purge of the characters not seen for too long.
#pragma once

namespace morvek {

struct Context;

// The new-day rules and the death screens, on the caller's record.
void DailyReset(Context& g);
// Frees every character not played for more than DaysBeforePurge days (and not on a node
// now), with a line in the log for each.
void PurgeOldCharacters(Context& g);

}  // namespace morvek
