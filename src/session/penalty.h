// What becomes of a character whose caller hung up or timed out.
#pragma once

namespace morvek {

struct Game;

// Puts the character to sleep or fines it, then saves the caller's state (the commit point
// of the end of a call, which writes a sleeper fight under way as well).
void PunishQuitter(Game& g);

}  // namespace morvek
