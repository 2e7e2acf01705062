/*
 * Turns clock readings into a millisecond count and back, so that adding time and taking
 * differences are integer sums, and supplies Platform's default own-address test and local line
 * editor. The editor draws on the screen itself and waits through Idle.
 */
#include "platform/platform.h"

#include <chrono>

#include "platform/net_address.h"

namespace morvek {

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kDelete = 127;
constexpr std::int64_t kMsPerDay = 24LL * 60 * 60 * 1000;

}  // namespace

std::int64_t EpochMs(const LocalTime& t) {
  using namespace std::chrono;
  const sys_days day = year_month_day{year{t.year}, month{static_cast<unsigned>(t.month)},
                                      std::chrono::day{static_cast<unsigned>(t.day)}};
  return day.time_since_epoch().count() * kMsPerDay +
         ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10LL;
}

LocalTime FromEpochMs(std::int64_t ms) {
  using namespace std::chrono;
  std::int64_t days = ms / kMsPerDay;
  std::int64_t rest = ms % kMsPerDay;
  // Division rounds toward zero, so a time before 1970 needs a borrowed day: -10 ms gives day 0,
  // rest -10, then day -1, rest 86399990 (23:59:59.99).
  if (rest < 0) {
    rest += kMsPerDay;
    --days;
  }
  const year_month_day date{sys_days{std::chrono::days{days}}};
  LocalTime t;
  t.year = static_cast<int>(date.year());
  t.month = static_cast<int>(static_cast<unsigned>(date.month()));
  t.day = static_cast<int>(static_cast<unsigned>(date.day()));
  t.hour = static_cast<int>(rest / 3600000);
  t.minute = static_cast<int>(rest / 60000 % 60);
  t.second = static_cast<int>(rest / 1000 % 60);
  // Milliseconds below ten are dropped, so AddMs of 5 returns the same reading; repeated small
  // steps would never add up.
  t.hundredths = static_cast<int>(rest / 10 % 100);
  return t;
}

LocalTime AddMs(const LocalTime& t, std::int64_t ms) { return FromEpochMs(EpochMs(t) + ms); }

std::int64_t MsBetween(const LocalTime& from, const LocalTime& to) {
  return EpochMs(to) - EpochMs(from);
}

bool Platform::IsOwnAddress(std::string_view address) const {
  return IsThisMachinesAddress(address);
}

std::string Platform::ReadLocalLine(std::size_t max_length) {
  std::string line;
  Keyboard& keys = keyboard();
  ScreenBuffer& s = screen();
  for (;;) {
    // Idle may return early, hence the loop. AtEnd is asked only once no key is waiting, so keys
    // already typed still count.
    while (!keys.KeyWaiting()) {
      if (keys.AtEnd()) return line;
      Idle(std::nullopt, nullptr);
    }
    const std::uint8_t key = keys.ReadKey();
    if (key == kEnter) break;
    if (key == 0) {
      // Left unread, the scan code would be taken as text: Up (0x48) would type "H".
      if (keys.KeyWaiting()) keys.ReadKey();  // the scan code
      continue;
    }
    if (key == kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        s.PutByte(kBackspace);
        s.PutByte(' ');
        s.PutByte(kBackspace);
      }
      continue;
    }
    if (key < ' ' || key == kDelete) continue;
    // A full line drops further characters without echo, keeping screen and text alike; Enter and
    // backspace still work.
    if (line.size() < max_length) {
      line.push_back(static_cast<char>(key));
      s.PutByte(key);
    }
  }
  s.PutByte('\r');
  s.PutByte('\n');
  return line;
}

}  // namespace morvek
