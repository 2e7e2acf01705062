/*
 * Plays whole simulated games and turns what happened in them into Markdown tables. RunBalance
 * reads the content once, then calls PlayOneGame for each class and run, which sets up a
 * directory, resets the game in it and plays day after day until the player wins or the days run
 * out. The simulated player writes raw counts into the ClassFigures of its class. Shares and means
 * are worked out from those counts only when a table is formatted. Runs must follow one another,
 * since each makes its own directory the current one for the whole process.
 */
#include "balance.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <system_error>

#include "balance_player.h"
#include "door/clock.h"
#include "door/port.h"
#include "game_files.h"
#include "play/config_record.h"
#include "play/exits.h"
#include "session/dropfile.h"
#include "session/reset.h"

namespace morvek::data {
namespace {

namespace fs = std::filesystem;

// A game directory of its own for one run, current while the run plays, removed after.
class RunDirectory {
 public:
  explicit RunDirectory(const std::string& content_out) : previous_(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "morvek-balance-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in the string, so the pattern must be a
    // modifiable buffer.
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    path_ = pattern;
    fs::create_directory(path_ / "db");
    fs::create_directory(path_ / "node");
    const std::pair<const char*, const char*> dirs[] = {
        {kLevelsDir, "levels"}, {kMonstersDir, "monster"}, {kAnsiDir, "ansi"}};
    // The copying comes before the change of directory, because a relative content_out would no
    // longer lead to the content afterwards.
    for (const auto& [from, to] : dirs) {
      fs::copy(fs::path(content_out) / from, path_ / to, fs::copy_options::recursive);
    }
    fs::current_path(path_);
  }
  // Goes back before deleting, so that the process does not stand in a removed directory and the
  // next run can resolve a relative content_out again. The error codes keep a failed clean-up from
  // throwing out of the destructor.
  ~RunDirectory() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    fs::remove_all(path_, ignored);
  }
  // A copy would delete the same directory a second time, perhaps while the other object still
  // uses it.
  RunDirectory(const RunDirectory&) = delete;
  RunDirectory& operator=(const RunDirectory&) = delete;

 private:
  fs::path path_;
  fs::path previous_;
};

// The paths are relative, so they lead to this run's files only while its RunDirectory is current.
// Their names must match the subdirectories created there.
ConfigRecord RunConfig(const BalanceOptions& options) {
  ConfigRecord config = DefaultConfig();
  config.StartingCash = options.starting_cash;
  config.MovesPerDay = options.moves_per_day;
  config.DaysBeforePurge = 30;
  config.DropfilePath = Text("node\\");
  config.LogFile = Text("morvek.log");
  config.DatabasePath = Text("db\\");
  config.AnsiPath = Text("ansi\\");
  config.LevelPath = Text("levels\\");
  config.MonsterPath = Text("monster\\");
  return config;
}

// One run of the program as the sysop starts it locally (/L) or in reset mode, from the
// loaded configuration on: the same start-up, session and end as a real one.
void RunProgram(Game& g, const ConfigRecord& config, bool reset) {
  // Early ends and file errors become runtime_error, so a broken session stops the whole
  // simulation instead of passing for a day played.
  try {
    InitDoorDefaults(g.term);
    g.random.Seed(g.platform.RandomSeed());
    g.config = config;
    if (reset) {
      g.term.login.MinutesAllowed = 90;
      RunResetMode(g);
      return;
    }
    if (!LocalLogIn(g)) throw std::runtime_error("the local log-in failed");
    SetSessionInfo(g.term, CommSettings{}, Text(), Text());
    OpenPort(g.term);
    SetLineSpeed(g.term);
    RunSession(g);
  } catch (const LineEnded&) {
    throw std::runtime_error("the line of the simulated session ended early");
  } catch (const ProgramExit&) {
    throw std::runtime_error("the game ended the simulated session early");
  } catch (const FileError& e) {
    throw std::runtime_error("file error in the simulated game: " + e.Message());
  }
}

// The seed depends on nothing but the base seed, the class and the run number. Raising the runs
// from 10 to 20 therefore leaves the seeds of the first ten as they were.
std::uint32_t RunSeed(const BalanceOptions& options, char character_class, int run) {
  std::seed_seq seq{options.seed, static_cast<std::uint32_t>(character_class),
                    static_cast<std::uint32_t>(run)};
  std::uint32_t out = 0;
  seq.generate(&out, &out + 1);
  return out;
}

void PlayOneGame(const std::string& content_out, const ContentSet& content, char character_class,
                 int run, const BalanceOptions& options, ClassFigures& figures) {
  RunDirectory dir(content_out);
  const std::uint32_t seed = RunSeed(options, character_class, run);
  SimPlayer player(content, character_class, seed, figures, options.careful);
  SimPlatform platform(player);
  const ConfigRecord config = RunConfig(options);
  {
    platform.SetSeed(seed);
    Game g(platform);
    player.Attach(&g);
    RunProgram(g, config, true);
    // The player keeps a pointer to the Game and must let go of it before the Game is destroyed.
    player.Attach(nullptr);
  }
  // Counted before the days are played, so a run that never wins still shows in the "of N won"
  // total.
  ++figures.runs;
  for (int day = 0; day < options.max_days; ++day) {
    platform.StartDay(day);
    // Day 0 adds 7919 and day 1 adds 15838, which gives each day its own rolls and keeps day 0
    // apart from the reset. Unsigned arithmetic lets a large sum wrap.
    platform.SetSeed(seed + 7919u * static_cast<std::uint32_t>(day + 1));
    player.BeginDay(day);
    Game g(platform);
    player.Attach(&g);
    RunProgram(g, config, false);
    // EndDay looks at the current character through the attached Game to see whether he won, so it
    // must run before the detach.
    player.EndDay();
    player.Attach(nullptr);
    if (player.Won()) {
      figures.days_to_win.push_back(day + 1);
      return;
    }
  }
}

std::string Fixed(double value, int decimals) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

std::string Joined(const BalanceReport& report, const std::function<std::string(int)>& cell) {
  std::string out;
  for (std::size_t c = 0; c < report.classes.size(); ++c) {
    if (c != 0) out += " / ";
    out += cell(static_cast<int>(c));
  }
  return out;
}

}  // namespace

// Adding counts rather than percentages weighs each level by its size: 10 kills of 10 met and 0 of
// 30 make 25 %, not 50 %.
void AddFigures(LevelFigures& to, const LevelFigures& f) {
  to.encounters += f.encounters;
  to.fights += f.fights;
  to.fights_won += f.fights_won;
  to.deaths += f.deaths;
  to.sudden_deaths += f.sudden_deaths;
  to.hits_taken += f.hits_taken;
  to.hit_share += f.hit_share;
  to.days += f.days;
  to.gate_fights += f.gate_fights;
  to.gate_deaths += f.gate_deaths;
  to.gate_beaten += f.gate_beaten;
  to.gate_days += f.gate_days;
  to.gate_days_max = std::max(to.gate_days_max, f.gate_days_max);
}

LevelFigures AllLevels(const ClassFigures& c) {
  LevelFigures all;
  for (const LevelFigures& f : c.levels) AddFigures(all, f);
  return all;
}

// Divides by monsters met, not by fights started: 20 met, 10 attacked and 8 killed give 40 %.
double WinShare(const LevelFigures& f) {
  return f.encounters == 0 ? 0.0 : 100.0 * f.fights_won / f.encounters;
}

double DeathsPerDay(const LevelFigures& f) {
  return f.days == 0 ? 0.0 : static_cast<double>(f.deaths) / f.days;
}

double SuddenShare(const LevelFigures& f) {
  return f.deaths == 0 ? 0.0 : 100.0 * f.sudden_deaths / f.deaths;
}

// hit_share is a sum of fractions, one per blow: four blows adding up to 0.5 give 12.5 %.
double HitShare(const LevelFigures& f) {
  return f.hits_taken == 0 ? 0.0 : 100.0 * f.hit_share / f.hits_taken;
}

// Runs that never beat him add nothing to either number, so 0 means that nobody did, not that it
// was quick.
double DaysToGatekeeper(const LevelFigures& f) {
  return f.gate_beaten == 0 ? 0.0 : static_cast<double>(f.gate_days) / f.gate_beaten;
}

double MeanDaysToWin(const ClassFigures& c) {
  if (c.days_to_win.empty()) return 0.0;
  return std::accumulate(c.days_to_win.begin(), c.days_to_win.end(), 0.0) /
         static_cast<double>(c.days_to_win.size());
}

BalanceReport RunBalance(const std::string& content_out, const BalanceOptions& options) {
  ContentSet content;
  Faults faults;
  const fs::path out(content_out);
  ReadContentFiles(
      {(out / kLevelsDir).string(), (out / kMonstersDir).string(), (out / kAnsiDir).string()},
      content, faults);
  if (!faults.empty()) {
    throw std::runtime_error(faults.front().where + ": " + faults.front().what);
  }
  BalanceReport report;
  report.options = options;
  // This order fixes the order of the values in each table cell, and FormatBalanceTable counts on
  // the warrior coming first for its punctuation.
  for (const char character_class : {'W', 'T', 'M'}) {
    ClassFigures figures;
    figures.character_class = character_class;
    for (int run = 0; run < options.runs; ++run) {
      PlayOneGame(content_out, content, character_class, run, options, figures);
    }
    report.classes.push_back(std::move(figures));
  }
  return report;
}

std::string FormatBalanceTable(const BalanceReport& report) {
  std::string t;
  t += "| Level | Monster fights won, % | Deaths per day | Days to beat the gatekeeper |\n";
  t += "|---|---|---|---|\n";
  for (int level = 1; level <= kLevels; ++level) {
    const auto at = [&](int c) -> const LevelFigures& {
      return report.classes[c].levels[level - 1];
    };
    t += "| " + std::to_string(level) + " | ";
    t += Joined(report, [&](int c) { return Fixed(WinShare(at(c)), 0); }) + " | ";
    t += Joined(report, [&](int c) { return Fixed(DeathsPerDay(at(c)), 2); }) + " | ";
    t += Joined(report,
                [&](int c) {
                  // The number in brackets is the longest any run of the class took, beside the
                  // mean.
                  return Fixed(DaysToGatekeeper(at(c)), 1) + " (" +
                         std::to_string(at(c).gate_days_max) + ")";
                }) +
         " |\n";
  }
  t += "\nDays to win (mean, shortest-longest):";
  for (const ClassFigures& f : report.classes) {
    const char* name = f.character_class == 'W'   ? "warrior"
                       : f.character_class == 'T' ? "thief"
                                                  : "magician";
    t += std::string(f.character_class == 'W' ? " " : "; ") + name + " ";
    if (f.days_to_win.empty()) {
      t += "none won";
    } else {
      // The empty case is handled above because minmax_element would return end iterators there,
      // which must not be dereferenced.
      const auto [lo, hi] = std::minmax_element(f.days_to_win.begin(), f.days_to_win.end());
      t +=
          Fixed(MeanDaysToWin(f), 0) + " (" + std::to_string(*lo) + "-" + std::to_string(*hi) + ")";
    }
    t += ", " + std::to_string(f.days_to_win.size()) + " of " + std::to_string(f.runs) + " won";
  }
  t += ".\n";
  t += "\nDeaths from 80 % of his hit points or more within two blows: ";
  t += Joined(report, [&](int c) {
    // The levels are summed first, so the share is taken over all deaths of the class and not
    // averaged from the levels' shares.
    const LevelFigures all = AllLevels(report.classes[c]);
    return std::to_string(all.sudden_deaths) + " of " + std::to_string(all.deaths) + " (" +
           Fixed(SuddenShare(all), 0) + " %)";
  });
  t += "; a blow that lands takes ";
  t += Joined(report, [&](int c) { return Fixed(HitShare(AllLevels(report.classes[c])), 0); });
  t += " % of his hit points on average.\n";
  return t;
}

std::string FormatBalanceCounts(const BalanceReport& report) {
  std::string t =
      "| Class | Level | Monsters met | attacked | killed | Deaths | sudden | Days | Gatekeeper "
      "fights | lost "
      "| Hit share, % |\n"
      "|---|---|---|---|---|---|---|---|---|---|---|\n";
  for (const ClassFigures& c : report.classes) {
    for (int level = 1; level <= kLevels; ++level) {
      const LevelFigures& f = c.levels[level - 1];
      // Starting from a std::string makes each + join text; a bare literal plus a char would move
      // a pointer instead. The cells must keep the order of the eleven headings above.
      t += std::string("| ") + c.character_class + " | " + std::to_string(level) + " | " +
           std::to_string(f.encounters) + " | " + std::to_string(f.fights) + " | " +
           std::to_string(f.fights_won) + " | " + std::to_string(f.deaths) + " | " +
           std::to_string(f.sudden_deaths) + " | " + std::to_string(f.days) + " | " +
           std::to_string(f.gate_fights) + " | " + std::to_string(f.gate_deaths) + " | " +
           Fixed(HitShare(f), 0) + " |\n";
    }
  }
  return t;
}

}  // namespace morvek::data
