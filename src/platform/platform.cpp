#include "platform/platform.h"

namespace morvek {

namespace {

constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kDelete = 127;
constexpr int kWaitMs = 100;

}  // namespace

std::string Platform::ReadLocalLine(std::size_t max_length) {
  std::string line;
  Keyboard& keys = keyboard();
  ScreenBuffer& s = screen();
  for (;;) {
    while (!keys.KeyWaiting()) {
      if (keys.AtEnd()) return line;
      Idle(kWaitMs, nullptr);
    }
    const std::uint8_t key = keys.ReadKey();
    if (key == kEnter) break;
    if (key == 0) {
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
