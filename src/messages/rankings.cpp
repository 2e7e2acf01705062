/*
 * Turns the player file into a ready-made ANSI table. BuildRankings drives it: the in-use records
 * become RankingEntry values, the level names are loaded, the entries are sorted, and each is
 * formatted as one line under a fixed heading. The whole table is put together in memory and
 * written last, so an exception on the way leaves the previous ranking.ans as it was.
 */
#include "messages/rankings.h"

#include <array>
#include <string>
#include <utility>

#include "db/mazes.h"
#include "db/player_file.h"
#include "door/helpers.h"
#include "platform/files.h"
#include "play/context.h"

namespace morvek {
namespace {

// The visible widths must match the heading and the rule in BuildRankings. The name cell is 1 + 20
// + 1 = 22 columns and the maze cell 1 + 2 + 3 + 20 + 1 = 27; the colour sequences take up no
// columns.
std::string EntryLine(const RankingEntry& e, const Text& maze_name) {
  Text line = "  \033[1;37m";
  line.PushBack(e.character_class);
  line += " ";
  line += "\033[0;34m│ \033[1;36m" + PadRight(e.name, 20) + "\033[0;34m" + " │  ";
  line += "\033[1;37m" + NumToTextPadded(e.level, 2, ' ') + "\033[0;34m" + "   │ ";
  line += "\033[1;31m" + NumToTextPadded(e.maze, 2, ' ') + "\033[0;34m" + " - ";
  line += "\033[1;31m" + PadRight(maze_name, 20) + "\033[0;34m" + " │ ";
  line += "\033[1;33m" + PadRight(e.status, 5) + "\033[0;34m" + "  │ ";
  line += "\033[1;37m" + NumToTextPadded(e.experience, 5, ' ');
  return line.str();
}

}  // namespace

std::vector<RankingEntry> ReadRankingEntries(Files& files, const Text& database_path) {
  std::vector<RankingEntry> entries;
  auto file = OpenPlayerFile(Database{files, database_path});
  const std::uint32_t count = file->Count();
  for (RecordNo n = RecordNo::First(); n.In(count); ++n) {
    const PlayerRecord rec = ReadPlayerAt(*file, n);
    if (rec.SlotFree != 0) continue;
    entries.push_back(RankingEntry{rec.CharacterClass, rec.CharacterName.text(), rec.CharacterLevel,
                                   rec.MazeLevel, rec.Alive == 1 ? Text("ALIVE") : Text("DEAD"),
                                   rec.Experience});
  }
  return entries;
}

void SortRankings(std::vector<RankingEntry>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::size_t best = i;
    for (std::size_t j = i; j < entries.size(); ++j) {
      // The strict comparison keeps the first of several equals as best. With A 5, B 5, C 9 the
      // first round swaps A and C, giving C, B, A; a stable sort would give C, A, B and so a
      // different table.
      if (entries[best].experience < entries[j].experience) best = j;
    }
    std::swap(entries[i], entries[best]);
  }
}

void BuildRankings(Files& files, const ConfigRecord& config) {
  std::vector<RankingEntry> entries = ReadRankingEntries(files, config.DatabasePath.text());
  const std::array<Text, kLevelCount> level_names = ReadLevelNames(files, config.LevelPath.text());
  SortRankings(entries);
  std::vector<std::string> lines = {
      "\033[2J\033[H",
      (Text("\033[1;37m") + CenterText("Player Rankings", 79)).str(),
      "",
      Text("\033[1;34m  C \033[0;34m│\033[1;34m Player Name          \033[0;34m│\033[1;34m Level "
           "\033[0;34m│            \033[1;34mMaze           \033[0;34m│\033[1;34m Status "
           "\033[0;34m│\033[1;34m  XP  ")
          .str(),
      Text("\033[0;34m ───│──────────────────────│───────│───────────────────────────│────────│──"
           "────")
          .str(),
  };
  // Maze numbers count from 1 and the name array from 0, so maze 1 takes level_names[0].
  for (const RankingEntry& e : entries) {
    // A record damaged to a level outside 1-10 shows the level with no name.
    const Text maze_name = e.maze >= 1 && e.maze <= kLevelCount ? level_names[e.maze - 1] : Text();
    lines.push_back(EntryLine(e, maze_name));
  }
  const Text path = config.AnsiPath.text() + "ranking.ans";
  files.WriteAll(path.view(), JoinCrLf(lines));
}

void BuildRankings(Context& g) { BuildRankings(g.files(), g.config); }

}  // namespace morvek
