// The balance simulation: characters of each class played through the real game (the level
// loop, monsters, fights, running away, potions, the store, gatekeepers and ascending) by a
// sensible player at the keyboard, over many seeded runs, with the figures per level.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "content_set.h"

namespace morvek::data {

struct BalanceOptions {
  int runs = 10;              // games per class
  std::uint32_t seed = 1996;  // each run's seeds follow from it
  int max_days = 150;         // a run that has not won by then counts as lost
  std::uint16_t moves_per_day = 300;
  std::int32_t starting_cash = 500;
  // The player who knows only what the screen shows, instead of the one who knows the
  // monsters' numbers.
  bool careful = false;
};

// What the simulated players did on one level, summed over the runs of one class.
struct LevelFigures {
  int encounters = 0;     // monsters met
  int fights = 0;         // monster fights started (the player attacked)
  int fights_won = 0;     // ... and killed the monster
  int deaths = 0;         // every death on the level: monsters, gatekeeper, running away
  int sudden_deaths = 0;  // ... from 80 % of his hit points or more within two blows
  int hits_taken = 0;     // blows of monsters and gatekeepers that landed on him
  double hit_share = 0;   // the mean damage of those blows over his hit points, summed
  int days = 0;           // days in which the player walked on this level
  int gate_fights = 0;    // fights with the gatekeeper
  int gate_deaths = 0;    // ... that killed the player
  int gate_beaten = 0;    // runs in which the gatekeeper was beaten
  int gate_days = 0;      // days from reaching the level to beating him, summed over those runs
  int gate_days_max = 0;
};

struct ClassFigures {
  char character_class = 'W';  // 'W', 'T' or 'M'
  std::array<LevelFigures, kLevels> levels{};
  std::vector<int> days_to_win;  // one entry per run that won
  int runs = 0;
};

struct BalanceReport {
  BalanceOptions options;
  std::vector<ClassFigures> classes;  // warrior, thief, magician
};

// Plays options.runs games of each class on the content compiled into `content_out`
// (LEVELS/, MONSTER/ and ANSI/ as `compile` writes them). Each game runs in a temporary game
// directory of its own. Throws std::runtime_error when the content cannot be read or the
// simulated player gets stuck.
BalanceReport RunBalance(const std::string& content_out, const BalanceOptions& options);

// The figures of several levels (or runs) taken together: `f` added into `to`, the longest
// gatekeeper run the larger of the two.
void AddFigures(LevelFigures& to, const LevelFigures& f);
// The figures of one class over all levels.
LevelFigures AllLevels(const ClassFigures& c);

// Share of the monsters met that the player killed, in percent (running away counts as not
// winning); 0 when he met none.
double WinShare(const LevelFigures& f);
double DeathsPerDay(const LevelFigures& f);
double DaysToGatekeeper(const LevelFigures& f);  // mean over the runs that beat him
// Share of the deaths that were sudden, in percent; 0 when he never died.
double SuddenShare(const LevelFigures& f);
// The mean share of his hit points that a landing blow of a monster or gatekeeper takes,
// in percent.
double HitShare(const LevelFigures& f);
double MeanDaysToWin(const ClassFigures& c);

// The report as a Markdown table, one row per level and a row of days to win.
std::string FormatBalanceTable(const BalanceReport& report);
// The counts behind it, one row per class and level, for whoever tunes the content.
std::string FormatBalanceCounts(const BalanceReport& report);

}  // namespace morvek::data
