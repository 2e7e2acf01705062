/*
 * Installs the terminal's line-end hook, which ends the call under the log-in name.
 */
#include "session/game.h"

#include "session/log.h"

namespace morvek {

Game::Game(Platform& p) : Context(p) {
  // Captures this object's address, so a Game must stay where it was built.
  term.on_line_end = [this](LineEnd end) {
    if (end == LineEnd::kTimeOut) EndOnTimeout(*this, term.login.UserName);
    EndOnCarrierLoss(*this, term.login.UserName);
  };
}

}  // namespace morvek
