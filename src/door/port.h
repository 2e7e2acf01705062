// The door layer's comm port: its operations over Terminal::port, the CommPort that
// the platform gives for the port of DoorState.
#pragma once

#include <cstdint>
#include <string_view>

namespace morvek {

struct Terminal;

// The speed code (bits 7-5 of the line-parameter byte) for a line speed.
std::uint8_t SpeedCode(std::uint32_t line_speed);
// Opens the port of DoorState; sets port_missing when it cannot be opened; arms the low-time
// warning in every case.
void OpenPort(Terminal& term);
// 8N1 at the line speed of DoorState; only a serial line has a speed to set (CommPort).
void SetLineSpeed(Terminal& term);
void ClosePort(Terminal& term);
void SendByte(Terminal& term, std::uint8_t b);
// Sends a run of bytes at once.
void SendBytes(Terminal& term, std::string_view bytes);
std::uint8_t ReceiveByte(Terminal& term);
bool ByteWaiting(Terminal& term);
bool CarrierPresent(Terminal& term);

}  // namespace morvek
