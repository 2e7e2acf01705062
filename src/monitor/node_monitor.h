// A node's monitor, handed to its platform: the server on the node's socket and the keyboard
// that merges the monitor's keys with the local ones.
#pragma once

#include "platform/real_platform.h"

namespace morvek {

// When `platform`'s console is headless, offers its local screen and keyboard to a monitor
// on the node's socket in the current directory (the game directory); when the socket
// cannot be made, the console's notice says why and the node runs on without one.
void OfferNodeMonitor(RealPlatform& platform);

}  // namespace morvek
