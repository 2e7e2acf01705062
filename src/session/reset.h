// Reset mode: a new game.
#pragma once

namespace morvek {

struct Game;

// Confirms, then empties the databases, builds ten new mazes, deletes the mail and restarts
// the news and the rankings. Local screen only.
void RunResetMode(Game& g);

}  // namespace morvek
