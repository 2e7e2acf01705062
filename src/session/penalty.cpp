#include "session/penalty.h"

#include "session/game.h"

namespace morvek {

void PunishQuitter(Game& g) {
  if (!g.player_ready || g.CurrentPlayer.CharacterName == Text("BLANK")) return;
  // Sleeping, the fine and the save of the caller's state follow with the player mail.
}

}  // namespace morvek
