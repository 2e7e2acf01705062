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

constexpr int kLastMailFile = 255;

void CreateEmpty(Game& g, const char* name, std::size_t record_size) {
  const Text path = g.config.DatabasePath.text() + Text::Bytes(name);
  auto file = g.files().OpenRecords(path.view(), record_size, Files::Mode::kCreate);
  file->Truncate();
  file->Close();
}

void Announce(Game& g, const Text& what) { WriteMarkupLine(g, "\v1\vb►\vw" + what); }

bool Confirmed(Game& g) { return AskYes(g, false); }

void ResetEverything(Game& g) {
  Announce(g, "Recreating players database ...");
  CreateEmpty(g, "players.db", PlayerRecord::kSize);

  Announce(g, "Reconstructing mazes ...");
  CreateEmpty(g, "mazes.db", MazeRecord::kSize);
  const std::array<Text, kLevelCount> names = ReadLevelNames(g.files(), g.config.LevelPath.text());
  for (const Text& name : names) BuildLevelMaze(g.db(), g.random, g.LevelMaze, name);

  Announce(g, "Recreating players maze databases ...");
  CreateEmpty(g, "playmaze.db", MazeRecord::kSize);

  Announce(g, "Recreating vending machine databases ...");
  // Emptied whole; the record layout is the vending machines' own.
  CreateEmpty(g, "vending.db", 1);

  Announce(g, "Deleting all existing mail ...");
  for (int n = 0; n <= kLastMailFile; ++n) {
    const Text path = g.config.DatabasePath.text() + "mail" + NumToTextPadded(n, 4, '0') + ".db";
    g.files().Remove(path.view());
  }

  const Text today = DateText(g);
  Announce(g, "Reseting Daily News file ...");
  g.files().WriteAll((g.config.DatabasePath.text() + "news.db").view(),
                     JoinCrLf({today.str(), ("\v1\vbGame Reset on " + today).str()}));

  Announce(g, "Reseting Old News file ...");
  g.files().WriteAll((g.config.DatabasePath.text() + "newsold.db").view(), JoinCrLf({today.str()}));

  Announce(g, "Rewriting highscores files ...");
  BuildRankings(g);
}

}  // namespace

void RunResetMode(Game& g) {
  ClearScreen(g);
  WriteRawLine(g, "Castle of Morvek Reset Mode ...");
  WriteRawLine(g, "");
  WriteRawLine(g, "This will RESET the entire game (players database, recreate mazes, etc)");
  WriteRawLine(g, "you should do this right after installation, and (optionally) after");
  WriteRawLine(g, "successful completion of the game.");
  WriteRawLine(g, "");
  WriteRaw(g, "Are you sure you want to reset the game (y/N) :");
  if (Confirmed(g)) {
    WriteRawLine(g, "Yes");
    WriteRawLine(g, "");
    ResetEverything(g);
  } else {
    WriteRawLine(g, "No Thanx");
    WriteRawLine(g, "");
  }
  WriteRawLine(g, "");
  WriteMarkup(g, "\v0\vw\vX");
}

}  // namespace morvek
