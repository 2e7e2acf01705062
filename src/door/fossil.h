// The serial-driver wrapper: the door layer's seven port operations over Game::port.
#pragma once

#include <cstdint>

namespace morvek {

struct Game;

// Speed code of the FOSSIL line-parameter byte for a line speed.
std::uint8_t SpeedCode(std::uint32_t line_speed);
// Presence check and initialisation of the port in DoorState; sets the FOSSIL-missing flag;
// arms the low-time warning in every case.
void OpenPort(Game& g);
// 8N1 at the line speed of DoorState.
void SetLineSpeed(Game& g);
void ClosePort(Game& g);
void SendByte(Game& g, std::uint8_t b);
std::uint8_t ReceiveByte(Game& g);
bool ByteWaiting(Game& g);
bool CarrierPresent(Game& g);

}  // namespace morvek
