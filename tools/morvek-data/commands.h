// The subcommands of morvek-data that work on whole directories.
#pragma once

#include <string>

#include "content_set.h"

namespace morvek::data {

// Compiles the sources in `content_dir` into the game files under `out_dir` (LEVELS/,
// MONSTER/, ANSI/). Everything is read and checked first; when a fault is found nothing is
// written. Files are written to a staging directory and renamed into place.
Faults CompileContent(const std::string& content_dir, const std::string& out_dir);

// Checks the content of an installation: a game directory whose MORVEK.CFG names the level,
// monster and ANSI directories, or a directory holding LEVELS/, MONSTER/ and ANSI/.
Faults CheckInstallation(const std::string& dir);

}  // namespace morvek::data
