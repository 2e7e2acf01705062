/*
 * Gives the door layer its port operations by passing each one to the object in g.port. OpenPort
 * creates that object; until then sending, closing and setting the speed do nothing, receiving
 * gives 0, and the two queries give false.
 */
#include "door/fossil.h"

#include "door/helpers.h"
#include "session/game.h"

namespace morvek {

std::uint8_t SpeedCode(std::uint32_t line_speed) {
  switch (line_speed) {
    case 600:
      return 3;
    case 1200:
      return 4;
    case 2400:
      return 5;
    case 4800:
      return 6;
    case 9600:
      return 7;
    case 19200:
      return 0;
    default:
      return line_speed >= 38400 ? 1 : 2;
  }
}

void OpenPort(Game& g) {
  g.port = g.platform.MakePort(g.door.comm.port);
  if (!g.port->Open()) g.door.fossil_missing = true;
  g.door.time_warning = ' ';
  // A caller who stops reading cannot hold the node past his time.
  const double minutes_left =
      g.login.MinutesAllowed - MinutesBetween(g.door.session_start, ClockStamp(g));
  // In seconds: 90 minutes allowed with 1.5 used gives 5310.
  g.port->SetTimeLeft(minutes_left * 60.0);
}

void SetLineSpeed(Game& g) {
  if (!g.port) return;
  // The speed code fills the top three bits and 3 (8N1) the low ones: 2400 gives 5 << 5 | 3 =
  // 0xA3.
  const std::uint8_t parameter =
      static_cast<std::uint8_t>(SpeedCode(g.door.comm.line_speed) << 5 | 3);
  g.port->SetLineSpeed(g.door.comm.line_speed, parameter);
}

void ClosePort(Game& g) {
  if (g.port) g.port->Close();
}

void SendByte(Game& g, std::uint8_t b) {
  if (g.port) g.port->SendByte(b);
}

std::uint8_t ReceiveByte(Game& g) { return g.port ? g.port->ReceiveByte() : 0; }

bool ByteWaiting(Game& g) { return g.port && g.port->ByteWaiting(); }

bool CarrierPresent(Game& g) { return g.port && g.port->CarrierPresent(); }

}  // namespace morvek
