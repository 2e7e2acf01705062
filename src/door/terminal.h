// Terminal: what the door layer works on. The platform, the caller's comm port, the door
// state (colours, session clock, status bar) and the log-in data of one caller; and the two
// abnormal ends of a call, which leave the door as an exception for whoever runs it.
#pragma once

#include <memory>

#include "door/door_state.h"
#include "platform/platform.h"

namespace morvek {

// The ends of a call that the door notices itself: the time limit or the inactivity limit
// ran out, or the caller hung up (or, in a local log-in, the sysop's keyboard ended).
enum class LineEnd { kTimeOut, kCarrierLoss };

// Thrown by the door at a line end, from any key read, wait or write. It only unwinds: the
// call ends where it is caught, at the top of whatever runs the door.
struct LineEnded {
  LineEnd end;
};

enum class TerminalMode {
  // A caller's session: the session clock and time limits run at every write, the status
  // bar holds rows 24 and 25 of the local screen, and the row-24 guard keeps text above it.
  kSession,
  // The whole local screen for the sysop's own programs (setup): no session clock, no
  // status bar, no row-24 guard. Nothing is sent while there is no port.
  kPlain,
};

struct Terminal {
  explicit Terminal(Platform& p, TerminalMode m = TerminalMode::kSession) : platform(p), mode(m) {}
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  Platform& platform;
  TerminalMode mode;
  // The comm port of this session; null until OpenPort.
  std::unique_ptr<CommPort> port;
  DoorState door;
  LoginData login;

  bool session() const { return mode == TerminalMode::kSession; }
  ScreenBuffer& screen() { return platform.screen(); }
  Files& files() { return platform.files(); }
};

// Throws LineEnded{end}: the one way the door ends a call.
[[noreturn]] void EndLine(LineEnd end);

}  // namespace morvek
