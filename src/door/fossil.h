// The serial-driver wrapper: the door layer's seven port operations over Terminal::port.
#pragma once

#include <cstdint>
#include <string_view>

namespace morvek {

struct Terminal;

// Speed code of the FOSSIL line-parameter byte for a line speed.
std::uint8_t SpeedCode(std::uint32_t line_speed);
// Presence check and initialisation of the port in DoorState; sets the FOSSIL-missing flag;
// arms the low-time warning in every case.
void OpenPort(Terminal& term);
// 8N1 at the line speed of DoorState.
void SetLineSpeed(Terminal& term);
void ClosePort(Terminal& term);
void SendByte(Terminal& term, std::uint8_t b);
// Sends a run of bytes at once.
void SendBytes(Terminal& term, std::string_view bytes);
std::uint8_t ReceiveByte(Terminal& term);
bool ByteWaiting(Terminal& term);
bool CarrierPresent(Terminal& term);

}  // namespace morvek
