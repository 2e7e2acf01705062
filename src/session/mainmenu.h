// The main menu: story, instructions, game stats, playing and leaving.
#pragma once

#include <cstdint>

namespace morvek {

struct Game;

// The whole main menu, from the database look-up to the closing screen.
void MainMenu(Game& g);
// Draws the menu screen.
void DrawMainMenu(Game& g);
// The highlight bar: returns 'S', 'I', 'C', 'P', 'Q', or '0' after a sysop chat.
std::uint8_t MenuSelection(Game& g);

}  // namespace morvek
