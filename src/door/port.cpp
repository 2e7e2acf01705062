/*
 * Passes the door's port operations on to the CommPort held in Terminal. Until OpenPort has
 * created it, sending, setting the speed and closing do nothing, and the queries give 0 or false.
 */
#include "door/port.h"

#include <chrono>

#include "door/helpers.h"
#include "door/terminal.h"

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
      // Speeds without a case of their own share two codes: 38400 and above give 1, the rest, such
      // as 300, give 2.
      return line_speed >= 38400 ? 1 : 2;
  }
}

void OpenPort(Terminal& term) {
  term.port = term.platform.MakePort(term.door.comm.Port);
  if (!term.port->Open()) term.door.port_missing = true;
  term.door.time_warning = TimeWarning::kArmed;
  // A caller who stops reading cannot hold the node past his time.
  const Hundredths left = std::chrono::minutes(term.login.MinutesAllowed) -
                          TimeBetween(term.door.session_start, term.platform.clock().Now());
  // The port takes seconds: 60 minutes allowed with 10 used gives 3000.
  term.port->SetTimeLeft(std::chrono::duration<double>(left).count());
}

void SetLineSpeed(Terminal& term) {
  if (!term.port) return;
  // At 2400 the code is 5, so the byte is 5 * 32 + 3 = 163.
  const std::uint8_t parameter =
      static_cast<std::uint8_t>(SpeedCode(term.door.comm.LineSpeed) << 5 | 3);
  term.port->SetLineSpeed(term.door.comm.LineSpeed, parameter);
}

void ClosePort(Terminal& term) {
  if (term.port) term.port->Close();
}

void SendByte(Terminal& term, std::uint8_t b) {
  if (term.port) term.port->SendByte(b);
}

void SendBytes(Terminal& term, std::string_view bytes) {
  if (term.port) term.port->SendBytes(bytes);
}

// A caller can send a 0 too, so ask ByteWaiting first to tell the two apart.
std::uint8_t ReceiveByte(Terminal& term) { return term.port ? term.port->ReceiveByte() : 0; }

bool ByteWaiting(Terminal& term) { return term.port && term.port->ByteWaiting(); }

bool CarrierPresent(Terminal& term) { return term.port && term.port->CarrierPresent(); }

}  // namespace morvek
