// The title screen shown before the main menu and the closing screen shown after it.
#pragma once

namespace morvek {

struct Game;

// Banner, a three-second pause that reads no keys, then one of the title screens
// title1.ans ... titleN.ans (N = TitleScreenCount, 0 counting as 1) picked at random.
void TitleScreen(Game& g);

// "Thanx for playing", the way back to the BBS, and a wait for ENTER.
void ClosingScreen(Game& g);

}  // namespace morvek
