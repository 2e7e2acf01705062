#include "platform/real_clock.h"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <limits>

namespace morvek {

namespace {

long OffsetAt(time_t t) {
  tm local{};
  localtime_r(&t, &local);
  return local.tm_gmtoff;
}

}  // namespace

RealClock::RealClock() {
  step_fd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  ArmStepFd();
}

RealClock::~RealClock() {
  if (step_fd_ >= 0) close(step_fd_);
}

// A timer far in the future that is cancelled, and so turns readable, when the clock is set.
void RealClock::ArmStepFd() {
  if (step_fd_ < 0) return;
  itimerspec far{};
  far.it_value.tv_sec = std::numeric_limits<time_t>::max() / 2;
  if (timerfd_settime(step_fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr) != 0) {
    close(step_fd_);
    step_fd_ = -1;
  }
}

void RealClock::TakeStep() {
  if (step_fd_ < 0) return;
  std::uint64_t expirations = 0;
  // After a clock change this read fails with ECANCELED, which is expected and clears the readable
  // state. The descriptor is non-blocking, so a call with nothing pending returns at once.
  [[maybe_unused]] const ssize_t n = read(step_fd_, &expirations, sizeof expirations);
  ArmStepFd();
}

std::int64_t RealClock::SteadyFor(std::int64_t ms) const {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return SteadyLocalMs(now, ms);
}

std::int64_t SteadyLocalMs(const timespec& now, std::int64_t ms) {
  const long offset = OffsetAt(now.tv_sec);
  // The extra second covers the two fractions cut off here: from 10.9 s, a wait of 900 ms ends at
  // 11.8 s, and `end` is 11.
  time_t end = now.tv_sec + static_cast<time_t>(ms / 1000) + 1;
  if (OffsetAt(end) == offset) return ms;
  // The first second with the new offset, after now and by end.
  time_t same = now.tv_sec;
  // Bisection: `same` keeps the old offset and `end` a different one until they are neighbours.
  while (end - same > 1) {
    const time_t mid = same + (end - same) / 2;
    (OffsetAt(mid) == offset ? same : end) = mid;
  }
  // From 100.25 s to a change at 103 s this gives 3000 - 250 = 2750 ms.
  const std::int64_t until_ms =
      (static_cast<std::int64_t>(end) - now.tv_sec) * 1000 - now.tv_nsec / 1000000;
  return until_ms < 0 ? 0 : (until_ms < ms ? until_ms : ms);
}

LocalTime RealClock::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Every key a caller types reads the clock; the local time of a second is worked out once.
  if (now.tv_sec != local_second_) {
    localtime_r(&now.tv_sec, &local_);
    local_second_ = now.tv_sec;
  }
  const tm& local = local_;
  LocalTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
  t.hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
  return t;
}

std::uint32_t SeedFromTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  const std::uint64_t nanos_of_day =
      static_cast<std::uint64_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) *
          1'000'000'000ull +
      static_cast<std::uint64_t>(now.tv_nsec);
  // A day has about 8.64e13 nanoseconds, more than 32 bits hold, so the upper bits are folded into
  // the seed.
  return static_cast<std::uint32_t>(nanos_of_day ^ (nanos_of_day >> 32));
}

}  // namespace morvek
