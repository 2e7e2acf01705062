// Shared by the castle, creation and main-menu tests: a known level, a walker, and a game
// directory after a reset with that level as level 1.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "combat/monsters.h"
#include "db/mazes.h"
#include "db/players.h"
#include "door/helpers.h"
#include "platform/random.h"
#include "session/game.h"
#include "session/reset.h"
#include "support/caller_screen.h"
#include "support/game_fixture.h"

namespace morvek::testing {

inline std::string Cp(const Text& t) { return t.str(); }
// The CP437 byte of a one-character literal.
inline std::uint8_t Ch(const Text& t) { return t[0]; }

// A level like the generator's: every wall cell solid, the rooms open, one corridor along
// row 10 from (2, 10) to the store, the slot (38, 11) below the store, the castle door open.
inline MazeRecord KnownLevel() {
  MazeRecord m;
  m.Name = Text("The Cellar");
  for (int x = 2; x <= 38; x += 2) {
    for (int y = 2; y <= 22; y += 2) m.At(x, y).Wall = 0;
  }
  for (int x = 3; x <= 37; x += 2) m.At(x, 10).Wall = 0;
  m.At(38, 11).Wall = 0;
  m.At(39, 10).Wall = 0;
  m.At(kStoreX, kStoreY).Content = kStore;
  m.At(30, 10).Content = kVending;
  m.At(2, 2).Content = kGatekeeper;
  m.At(20, 10).Content = kKey;
  return m;
}

inline PlayerRecord Walker() {
  PlayerRecord p;
  p.UserName = Text("Jo Tester");
  p.CharacterName = Text("ARAGORN");
  p.CharacterClass = 'M';
  p.Health = 21;
  p.MaxHealth = 21;
  p.Offense = 10;
  p.Defense = 12;
  p.Wisdom = 8;
  p.FindPercent = 9;
  p.Experience = 1;
  p.Cash = 500;
  p.MovesLeft = 300;
  p.MazeX = 36;
  p.MazeY = 10;
  return p;
}

// Seeds the game's generator so that none of the next `steps` monster rolls on `level`
// brings a monster, whatever the encounter chance is.
inline void SeedQuietSteps(Game& g, int steps, int level = 1) {
  for (std::uint32_t seed = 1;; ++seed) {
    Random r(seed);
    bool quiet = true;
    for (int i = 0; i < steps && quiet; ++i) quiet = !MonsterComes(r, level);
    if (quiet) {
      g.random.Seed(seed);
      return;
    }
  }
}

// A remote caller and a fresh game: castle.dat, a reset, and KnownLevel as level 1.
class WorldTest : public RemoteGameTest {
 protected:
  // `terminal` is the kind of terminal Seen() shows the caller's screen on.
  explicit WorldTest(CallerTerminal terminal = CallerTerminal::kAnsiBbs) : seen_(terminal) {
    std::string names;
    for (int level = 1; level <= kLevelCount; ++level) {
      const auto bytes = EncodeLevelName(Text("Level ") + NumToText(level));
      names.append(bytes.begin(), bytes.end());
    }
    dir_.WriteFile("levels/castle.dat", names);
    keyboard().Type("Y");
    RunResetMode(g());
    WriteLevelMaze(g().db(), KnownLevel(), RecordNo(1));
    caller().TakeSent();
  }

  // Writes `p` to players.db with its maze block and loads the caller as the main menu does.
  void AddCaller(const PlayerRecord& p) {
    PlayerRecord rec = p;
    rec.LastDatePlayed = DateText(g().term);
    AppendPlayerRecord(g().db(), rec);
    WriteNewMazeBlock(g().db(), rec.UserName);
    g().caller.LoadCallerMazes(g().db(), g().term.login);
  }

  PlayerRecord FileRecord(int n) {
    PlayerRecord rec;
    ReadPlayerRecord(g().db(), RecordNo(n), rec);
    return rec;
  }

  // What the caller types: each chunk arrives on its own, once the game has waited for the
  // one before it (a screen file being typed would swallow keys that are already there).
  void Keys(const std::vector<std::string>& chunks) {
    std::int64_t at = 0;
    for (const std::string& chunk : chunks) caller().TypeAfter(at += 500, chunk);
  }

  // The caller's terminal after everything sent so far.
  CallerScreen& Seen() {
    seen_.Feed(caller().TakeSent());
    return seen_;
  }

  CallerScreen seen_;
};

}  // namespace morvek::testing
