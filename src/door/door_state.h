// DoorState: the door layer's one state record, and the log-in data.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"
#include "text/text.h"

namespace morvek {

struct CommSettings {
  std::int16_t Port = 0;         // comm port, 0-based (drop-file COM1 is 0)
  std::uint32_t LineSpeed = 0;   // bits per second; 0 in a local session
  bool RemoteMode = false;       // on for a BBS caller
};

// The low-time warning: armed once the port is open, shown at most once, and done with once
// the time-out has begun.
enum class TimeWarning : std::uint8_t { kNotArmed, kArmed, kShown, kTimingOut };

struct DoorState {
  CommSettings comm;
  bool port_missing = false;  // set when OpenPort could not open the port

  // Display state shared by the markup writer and the screen-file interpreter.
  int intensity = 0;  // 0 normal, 1 bright, 2 blink
  static constexpr std::array<int, 8> kNormalColours = {0, 4, 2, 6, 1, 5, 3, 7};
  static constexpr std::array<int, 8> kBrightColours = {8, 12, 10, 14, 9, 13, 11, 15};
  int ansi_foreground = 7;  // current ANSI foreground index 0-7
  int saved_column = 0;
  int saved_row = 0;

  LocalTime session_start;  // the clock's reading at InitDoorDefaults
  TimeWarning time_warning = TimeWarning::kNotArmed;
  Text status_line1;         // at most 79
  Text status_line2;         // at most 79

  // A caller's byte read while looking for an escape sequence after an ESC that turned out
  // to stand alone; the next key read gives it first. -1 when there is none.
  int caller_byte_ahead = -1;
};

// Who the caller is, from the drop file or the local log-in.
struct LoginData {
  Text UserName;        // at most 35
  Text Alias;           // at most 35
  Text BbsName;         // at most 25
  Text SysopName;       // at most 35
  std::uint16_t SecurityLevel = 0;
  std::uint16_t MinutesAllowed = 90;
  bool AnsiCaller = true;
  std::uint8_t DropPort = 0;          // the digit of line 4 (0 = local)
  std::uint32_t DropLineSpeed = 0;
  // The sysop at the keyboard (/L), not a caller from the drop file.
  bool LocalLogin = false;
  // A caller linked from another BBS (rlogin): his BBS's tag, in capitals, which his name and
  // his character's carry. Empty for every other caller.
  Text LinkedTag;
};

}  // namespace morvek
