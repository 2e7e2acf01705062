// The whole configuration editor `setup`: the installation guard, loading or creating
// MORVEK.CFG, the editor screen and the save question.
#pragma once

#include "platform/platform.h"
#include "setup/game_directory.h"

namespace morvek {

// Runs the editor on the local screen and keyboard. Returns the exit code: 0 on every
// orderly way out; non-zero after a file error, which is reported on the screen and to
// the console, and 1 when the keyboard ends (a script of keys run out) before the end.
int RunSetup(Platform& platform, const SetupEnvironment& env);

}  // namespace morvek
