// The two abnormal exits (the door reaches them through its terminal's hook, which Game
// installs); the log file they write to is play/log.h's.
#pragma once

#include "play/exits.h"
#include "play/log.h"
#include "text/text.h"

namespace morvek {

struct Game;

// Box, log line, PunishQuitter, then throws ProgramExit{0}.
[[noreturn]] void EndOnTimeout(Game& g, const Text& name);
[[noreturn]] void EndOnCarrierLoss(Game& g, const Text& name);

}  // namespace morvek
