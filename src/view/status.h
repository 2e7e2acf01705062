// The character status screen (the inventory).
#pragma once

#include "text/text.h"

namespace morvek {

struct Context;

// Clears the screen and writes everything the caller's record holds about his character,
// `trap_name` for the trap he carries (unused when he carries none); reads no key.
void ShowCharacterStatus(Context& g, const Text& trap_name);

}  // namespace morvek
