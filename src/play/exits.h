// How a program stops on purpose from any depth: the exception that carries its exit code
// out to main. A call that ends with the line is not one of these: the door's LineEnded
// (door/terminal.h) unwinds to the session's top, which ends the call there.
#pragma once

namespace morvek {

// Stops the program with an exit code, after whatever the thrower had to save (a vending
// machine whose item the installation has no information on; setup's own ends).
struct ProgramExit {
  int code = 0;
};

}  // namespace morvek
