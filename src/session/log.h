// The sysop's log file and the two abnormal exits (the door reaches them through its
// terminal's hook, which Game installs).
#pragma once

#include "text/text.h"
#include "session/exits.h"

namespace morvek {

struct Game;

// Appends a line to LogFile, creating it with its header first.
void WriteLog(Game& g, const Text& line);
// Box, log line, PunishQuitter, then throws ProgramExit{0}.
[[noreturn]] void EndOnTimeout(Game& g, const Text& name);
[[noreturn]] void EndOnCarrierLoss(Game& g, const Text& name);

}  // namespace morvek
