// Reset mode: a new game.
#pragma once

namespace morvek {

class Files;
class Random;
struct ConfigRecord;
struct Game;
struct Terminal;

// Confirms, then empties the databases, builds ten new mazes, deletes the mail and restarts
// the news and the rankings. Local screen only. Needs no session: the terminal, the files,
// the configuration's paths and the random numbers of the mazes.
void RunResetMode(Terminal& term, Files& files, const ConfigRecord& config, Random& random);
// RunResetMode with the game's terminal, files, configuration and random numbers.
void RunResetMode(Game& g);

}  // namespace morvek
