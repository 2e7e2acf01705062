// Hang-up signals: SIGHUP and SIGTERM only count, so that the session ends through its
// own carrier-loss exit at the next check; SIGPIPE is ignored so a closed channel shows
// as a failed write.
#pragma once

#include <cstdint>

namespace morvek {

// Installs the handlers once per process (without SA_RESTART, so a blocked read or write
// returns when the signal arrives). Safe to call again.
void InstallHangupHandlers();

// How many hang-up signals have arrived since the process started. A port compares it
// with the count it saw when it opened.
std::uint32_t HangupCount();

// A descriptor that turns readable when a hang-up signal arrives (-1 before the handlers
// are in): a wait that polls it cannot miss a signal that comes just before it blocks.
// ClearHangupWake() empties it again; HangupCount() keeps the count.
int HangupWakeFd();
void ClearHangupWake();

}  // namespace morvek
