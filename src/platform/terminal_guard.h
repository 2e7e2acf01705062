// Puts terminals back the way they were found on every way out of the program: the
// owner's destructor in the normal case, exit() through atexit, and a fatal signal
// (which restores the saved modes and then dies of the signal as before). SIGHUP, SIGTERM,
// SIGINT and SIGQUIT count as fatal only where nothing else handles them (a run with a
// caller counts hang-ups instead, see hangup_signals.h). The same ways out also remove the
// node's monitor socket, which would otherwise outlive its node.
#pragma once

#include <sys/types.h>

namespace morvek {

// Remembers the current mode of terminal `fd` (no effect for a non-terminal or a
// terminal already remembered) and arms the exit and fatal-signal hooks.
void GuardTerminal(int fd);

// Restores the remembered mode of `fd` now and forgets it.
void RestoreTerminal(int fd);

// Marks a curses screen on terminal `fd` as active (endwin() is then called at exit, and
// a fatal signal writes `leave_sequence`, the terminal's own way back from full-screen
// mode, to `fd`) or no longer so.
void GuardCurses(bool active, int fd = -1, const char* leave_sequence = nullptr);

// Removes file `name` (at most 107 bytes) in directory `dir_fd` on exit() and on a fatal
// signal, as long as it is still the file with inode `inode`; one file at a time. The owner
// removes it itself in the normal case and then calls ForgetSocketFile.
void GuardSocketFile(int dir_fd, const char* name, ino_t inode);
void ForgetSocketFile();

// Restores everything remembered; what atexit runs.
void RestoreAllTerminals();

}  // namespace morvek
