#include "platform/real_clock.h"

#include <time.h>

namespace morvek {

LocalTime RealClock::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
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
  return static_cast<std::uint32_t>(nanos_of_day ^ (nanos_of_day >> 32));
}

}  // namespace morvek
