// The machine's clock: local date and time of day with hundredths.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace morvek {

class RealClock : public Clock {
 public:
  LocalTime Now() override;
};

// A seed for the game's generator, taken from the time of day.
std::uint32_t SeedFromTimeOfDay();

}  // namespace morvek
