// The two abnormal ends of a call: the time-out and the lost carrier. The session's top
// (RunCall, session/game.h) ends a call through them once the line has ended; the log file
// they write to is play/log.h's.
#pragma once

#include "play/log.h"
#include "text/text.h"

namespace morvek {

struct Game;

// The box on the local screen, the log line for `name`, then PunishQuitter (the penalty and
// the save). The call ends after them, with exit code 0.
void EndOnTimeout(Game& g, const Text& name);
void EndOnCarrierLoss(Game& g, const Text& name);

}  // namespace morvek
