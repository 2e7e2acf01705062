// A new character for a caller who has none.
#pragma once

#include <cstdint>

namespace morvek {

struct Context;

// Works on CurrentPlayer, the blank record of a caller without a character. True when
// a character was made: its record is in players.db, its news line in the news and its
// maze block in playmaze.db. False when the caller backed out; nothing is written then.
bool CreateCharacter(Context& g);
// The class bar: returns 'W', 'T' or 'M'.
std::uint8_t ChooseClass(Context& g);
// Redraw label `index` (1 Warrior, 2 Thief, 3 Magician) of the class bar; the highlight
// also writes the class's description.
void HighlightClass(Context& g, int index);
void UnhighlightClass(Context& g, int index);

}  // namespace morvek
