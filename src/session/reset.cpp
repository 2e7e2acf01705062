// Reset mode: after installation, or to start a new game once somebody has won.
#include "session/reset.h"

#include <array>
#include <string>

#include "db/mazegen.h"
#include "db/mazes.h"
#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "messages/rankings.h"
#include "platform/files.h"
#include "session/game.h"

namespace morvek {
namespace {

// The deletion loop includes this number, so 256 names are tried, from mail0000.db to mail0255.db.
constexpr int kLastMailFile = 255;

// What a reset works on: the screen for its report, the database files and the generator of
// the new mazes.
struct ResetTarget {
  Terminal& term;
  Files& files;
  const ConfigRecord& config;
  Random& random;

  // The two parts are joined as they stand, so DatabasePath must already end in a separator: "DB/"
  // and "players.db" give "DB/players.db".
  Text DatabaseFile(const Text& name) const { return config.DatabasePath.text() + name; }
};

// Truncate drops the records an earlier game left, so the file ends up with no records whether or
// not it existed before.
void CreateEmpty(const ResetTarget& r, const char* name, std::size_t record_size) {
  const Text path = r.DatabaseFile(Text::Bytes(name));
  auto file = r.files.OpenRecords(path.view(), record_size, Files::Mode::kCreate);
  file->Truncate();
  file->Close();
}

void Announce(const ResetTarget& r, const Text& what) {
  WriteMarkupLine(r.term, "\v1\vb►\vw" + what);
}

// The order matters: mazes.db is emptied before the loop builds the new levels, because truncating
// it later would wipe them, and the rankings come last, when the players database is already
// empty.
void ResetEverything(const ResetTarget& r) {
  Announce(r, "Recreating players database ...");
  CreateEmpty(r, "players.db", PlayerRecord::kSize);

  Announce(r, "Reconstructing mazes ...");
  CreateEmpty(r, "mazes.db", MazeRecord::kSize);
  const std::array<Text, kLevelCount> names = ReadLevelNames(r.files, r.config.LevelPath.text());
  for (const Text& name : names) {
    BuildLevelMaze(r.files, r.config.DatabasePath.text(), r.random, name);
  }

  Announce(r, "Recreating players maze databases ...");
  CreateEmpty(r, "playmaze.db", MazeRecord::kSize);

  Announce(r, "Recreating vending machine databases ...");
  // Emptied whole; the record layout is the vending machines' own.
  CreateEmpty(r, "vending.db", 1);

  Announce(r, "Deleting all existing mail ...");
  for (int n = 0; n <= kLastMailFile; ++n) {
    // The number is padded with zeros to four digits, so 7 gives mail0007.db.
    const Text path = r.DatabaseFile("mail" + NumToTextPadded(n, 4, '0') + ".db");
    r.files.Remove(path.view());
  }

  // The date is taken once, so both news files carry the same day even if midnight passes between
  // the two writes.
  const Text today = DateText(r.term);
  Announce(r, "Reseting Daily News file ...");
  r.files.WriteAll(r.DatabaseFile("news.db").view(),
                   JoinCrLf({today.str(), ("\v1\vbGame Reset on " + today).str()}));

  Announce(r, "Reseting Old News file ...");
  // The old news gets the date line alone; the notice of the reset stands only in the current
  // news.
  r.files.WriteAll(r.DatabaseFile("newsold.db").view(), JoinCrLf({today.str()}));

  Announce(r, "Rewriting highscores files ...");
  BuildRankings(r.files, r.config);
}

}  // namespace

void RunResetMode(Terminal& term, Files& files, const ConfigRecord& config, Random& random) {
  const ResetTarget r{term, files, config, random};
  ClearScreen(term);
  WriteRawLine(term, "Castle of Morvek Reset Mode ...");
  WriteRawLine(term, "");
  WriteRawLine(term, "This will RESET the entire game (players database, recreate mazes, etc)");
  WriteRawLine(term, "you should do this right after installation, and (optionally) after");
  WriteRawLine(term, "successful completion of the game.");
  WriteRawLine(term, "");
  WriteRaw(term, "Are you sure you want to reset the game (y/N) :");
  // Up to this answer no file has been touched, so declining leaves the game as it was.
  if (AskYes(term, false)) {
    WriteRawLine(term, "Yes");
    WriteRawLine(term, "");
    ResetEverything(r);
  } else {
    WriteRawLine(term, "No Thanx");
    WriteRawLine(term, "");
  }
  WriteRawLine(term, "");
  // Both answers end here, which puts normal intensity, colour w and background X back for
  // whatever is written next.
  WriteMarkup(term, "\v0\vw\vX");
}

void RunResetMode(Game& g) { RunResetMode(g.term, g.files(), g.config, g.random); }

}  // namespace morvek
