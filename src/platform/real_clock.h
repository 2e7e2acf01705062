// The machine's clock: local date and time of day with hundredths.
#pragma once

#include <time.h>

#include <cstdint>

#include "platform/platform.h"

namespace morvek {

class RealClock : public Clock {
 public:
  RealClock();
  ~RealClock() override;
  RealClock(const RealClock&) = delete;
  RealClock& operator=(const RealClock&) = delete;

  LocalTime Now() override;

  // A wait that is to end when the clock reads a given time sleeps for the milliseconds to
  // that reading. The reading can jump meanwhile; these two let the wait wake when it does.
  // The longest such a wait may sleep, at most `ms`: up to the next change of the local
  // time's offset from UTC (a summer-time switch) when that comes sooner.
  std::int64_t SteadyFor(std::int64_t ms) const;
  // A descriptor that turns readable when the clock is set (-1 where the system cannot
  // tell); TakeStep() after it did.
  int StepFd() const { return step_fd_; }
  void TakeStep();

 private:
  void ArmStepFd();
  int step_fd_ = -1;
  // The local time of the second last read.
  time_t local_second_ = -1;
  tm local_{};
};

// SteadyFor at the moment `now`: `ms`, or the milliseconds to the next change of the local
// time's offset from UTC when that comes sooner.
std::int64_t SteadyLocalMs(const timespec& now, std::int64_t ms);

// A seed for the game's generator, taken from the time of day.
std::uint32_t SeedFromTimeOfDay();

}  // namespace morvek
