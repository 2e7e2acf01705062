// What becomes of a character whose caller hung up or timed out.
#pragma once

namespace morvek {

struct Game;

// Puts the character to sleep or fines it, then saves the caller's state.
void PunishQuitter(Game& g);

}  // namespace morvek
