#include "session/penalty.h"

#include <cstdint>

#include "db/blank_name.h"
#include "db/mazes.h"
#include "door/helpers.h"
#include "messages/mail.h"
#include "session/game.h"

namespace morvek {
namespace {

// The castle's letter to a character left standing on an occupied square.
MailBody PenaltyMail(std::int32_t cash) {
  MailBody body;
  body[0] = "You can not drop carrier or timeout in the game without";
  body[1] =
      "punishment - young one.  As a result, you loose " + NumToText(cash / 4) + " of your cash.";
  body[3] = "Please avoid doing this in the future ...";
  return body;
}

}  // namespace

void PunishQuitter(Game& g) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  if (!g.caller.ready() || IsBlankName(player.CharacterName)) return;
  if (g.caller.character_elsewhere()) return;
  ClearVisitMarks(g.caller.PlayerMaze);
  g.caller.MergeStoredLevelMaze(g.db());  // the square as other nodes have left it
  // A position off the grid (a damaged record) counts as an occupied square.
  const bool on_grid = MazeRecord::OnGrid(player.MazeX, player.MazeY);
  if (on_grid && g.caller.LevelMaze.At(player.MazeX, player.MazeY).Content == kEmpty) {
    g.caller.LevelMaze.At(player.MazeX, player.MazeY).Content = kSleeper;
  } else {
    SendMail(g, g.config.CastleName, player.CharacterName, PenaltyMail(player.Cash));
    player.Cash = static_cast<std::int32_t>(static_cast<std::int64_t>(player.Cash) * 3 / 4);
  }
  g.caller.CommitCallEnd(g.db());
}

}  // namespace morvek
