// How a session ends early: the exception that carries the program's exit code out of
// any depth to main, where the program stops.
#pragma once

namespace morvek {

// Ends the program from anywhere with an exit code (0 for the time-out and carrier-loss
// exits of session/log.h, after their work is done).
struct ProgramExit {
  int code = 0;
};

}  // namespace morvek
