// The built `morvek` with a damaged database: a file that is not whole records ends the
// call with the short report and a non-zero exit code, and nothing is written.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <vector>

#include "db/maze_record.h"
#include "db/mazes.h"
#include "db/player_record.h"
#include "e2e/harness.h"

namespace morvek::e2e {
namespace {

std::string Bytes(const MazeRecord& m) {
  const auto b = EncodeMaze(m);
  return std::string(b.begin(), b.end());
}

// JOHN SMITH's character on level 2 at the store, with his block and ten open levels.
void WriteGame(const GameDir& dir) {
  PlayerRecord me;
  me.UserName = "JOHN SMITH";
  me.CharacterName = "JOHNNY";
  me.LastDatePlayed = "01/01/96";
  me.LastTimePlayed = "10:00";
  me.MazeLevel = 2;
  me.Cash = 10;
  const auto player = EncodePlayer(me);
  dir.Write("DB/players.db", std::string(player.begin(), player.end()));

  MazeRecord level;
  for (auto& column : level.Cells) column.fill(MazeCell{0, kEmpty});
  level.At(kStoreX, kStoreY).Content = kStore;
  std::string mazes;
  for (int n = 1; n <= kLevelCount; ++n) mazes += Bytes(level);
  dir.Write("DB/mazes.db", mazes);

  MazeRecord copy;
  ClearPlayerMaze(copy);
  copy.Name = "JOHN SMITH";
  std::string block;
  for (int n = 1; n <= kMazeBlockSize; ++n) block += Bytes(copy);
  dir.Write("DB/playmaze.db", block);
  dir.Write("DB/news.db", "07/03/96\r\n");
  dir.Write("DB/newsold.db", "06/03/96\r\n");
}

struct Case {
  const char* file;
  int cut;  // bytes taken off the end (negative: stray bytes added)
};

// Runs the caller's visit with `c.file` damaged; returns what went wrong, or "".
std::string VisitWithDamagedFile(const Case& c) {
  GameDir dir;
  dir.WriteDropFile(CallerDropFile());
  WriteGame(dir);
  std::string damaged = *dir.Read(c.file);
  if (c.cut < 0) {
    damaged.append(static_cast<std::size_t>(-c.cut), 'x');
  } else {
    damaged.resize(damaged.size() - static_cast<std::size_t>(c.cut));
  }
  dir.Write(c.file, damaged);
  std::map<std::string, std::string> before;
  for (const char* f : {"DB/players.db", "DB/mazes.db", "DB/playmaze.db", "DB/news.db"}) {
    before[f] = *dir.Read(f);
  }

  const RunResult r = RunMorvekIn(dir, {}, {Send("ENTER", "\r")}, 10000);
  std::string wrong;
  if (r.timed_out || r.signal != 0 || r.exit_code <= 0) {
    wrong += "exit " + std::to_string(r.exit_code) + " signal " + std::to_string(r.signal) + "; ";
  }
  const std::string name = std::string(c.file).substr(3);
  if (r.errors.find("Fatal file error") == std::string::npos ||
      r.errors.find(name) == std::string::npos) {
    wrong += "report: " + r.errors + "; ";
  }
  for (const auto& [f, bytes] : before) {
    if (dir.Read(f) != bytes) wrong += f + " changed; ";
  }
  if (dir.Exists("DB/mail0000.db")) wrong += "a mail was sent; ";
  if (dir.Exists("MORVEK.LOG")) wrong += "a log was written; ";
  return wrong;
}

TEST(DamagedDatabase, AFileNotOfWholeRecordsIsFatalAndNothingIsSaved) {
  const Case cases[] = {{"DB/players.db", -3}, {"DB/mazes.db", 1}, {"DB/playmaze.db", 100}};
  // Each run waits out the title pause: the three run side by side.
  std::vector<std::future<std::string>> runs;
  for (const Case& c : cases)
    runs.push_back(std::async(std::launch::async, VisitWithDamagedFile, c));
  for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].get(), "") << cases[i].file;
}

}  // namespace
}  // namespace morvek::e2e
