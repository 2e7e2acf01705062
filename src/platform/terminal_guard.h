// Puts terminals back the way they were found on every way out of the program: the
// owner's destructor in the normal case, exit() through atexit, and a fatal signal
// (which restores the saved modes and then dies of the signal as before).
#pragma once

namespace morvek {

// Remembers the current mode of terminal `fd` (no effect for a non-terminal or a
// terminal already remembered) and arms the exit and fatal-signal hooks.
void GuardTerminal(int fd);

// Restores the remembered mode of `fd` now and forgets it.
void RestoreTerminal(int fd);

// Marks a curses screen as active (endwin() is then called at exit) or no longer so.
void GuardCurses(bool active);

// Restores everything remembered; what atexit runs.
void RestoreAllTerminals();

}  // namespace morvek
