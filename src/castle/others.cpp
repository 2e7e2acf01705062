// The "OTHERS" menu of the level screen: the game stats and the inventory.
#include "castle/levelloop.h"
#include "db/mazes.h"
#include "db/players.h"
#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "door/screenfile.h"
#include "messages/rankings.h"
#include "play/context.h"
#include "shops/traps.h"
#include "view/levelscreen.h"
#include "view/status.h"

namespace morvek {
namespace {

void DrawOthersMenu(Context& g) {
  MoveCursor(g.term, 1, 17);
  WriteMarkupLine(
      g.term,
      PadRight("\v0\vw<\v1\vwG\v0\vw>ame Stats, <\v1\vwI\v0\vw>nventory, <\v1\vwQ\v0\vw>uit", 107));
  WriteRawLine(g.term, "");
  WriteMarkup(g.term, "\v0\vb[\v1\vcOTHERS\v0\vb] \v1\vbWhat is thy wish, master : \vw");
}

void EnterAtBottom(Context& g) {
  MoveCursor(g.term, 70, 23);
  WriteMarkup(g.term, "\v0\vb[\v1\vcENTER\v0\vb]");
  WaitForEnter(g.term, false);
}

// The rankings as they stand, with this player's record written first. The copy written
// stands on the store square so that nobody finds him asleep where he is walking.
void GameStats(Context& g, const PlayerRecord& player) {
  ClearScreen(g.term);
  PlayerRecord written = player;
  written.MazeX = kStoreX;
  written.MazeY = kStoreY;
  if (!g.caller.WriteCallerRecord(g.db(), written)) return;  // his character was deleted meanwhile
  BuildRankings(g);
  ShowTextFile(g.term, g.config.AnsiPath.text() + "ranking.ans", 23);
  EnterAtBottom(g);
}

}  // namespace

void OthersMenu(Context& g, bool can_move) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  DrawOthersMenu(g);
  for (;;) {
    const Key key = GetKey(g.term, true).Upper();
    if (key == 'Q') break;
    if (key == 'G') {
      GameStats(g, player);
      if (g.caller.character_gone()) break;
    } else if (key == 'I') {
      ShowCharacterStatus(g, CarriedTrapName(g));
      EnterAtBottom(g);
    } else if (!key.Redraws()) {
      continue;
    }
    RefreshLevelScreen(g, {.full = true, .bar = true, .can_move = can_move});
    DrawOthersMenu(g);
  }
  ClearLines(g.term, 17, 17);
}

}  // namespace morvek
