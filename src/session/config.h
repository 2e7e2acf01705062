// Loading MORVEK.CFG at start-up, and the check of the log file's path.
#pragma once

#include "play/config_record.h"

namespace morvek {

struct Game;

// Reads "morvek.cfg" of the current directory into g.config. False, after its message on the
// local screen, when the file is missing; a file shorter than one record is a FileError.
bool LoadConfig(Game& g);
// True when LogFile exists or can be created (the trial file is removed again); false after
// its message on the local screen.
bool CheckLogPath(Game& g);

}  // namespace morvek
