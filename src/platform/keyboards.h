// Keyboards without a screen: the bytes of a standard input that is not the caller's
// (a script's keys), or no keyboard at all.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/platform.h"

namespace morvek {

// Keys are the bytes read from `fd`, as they are. On a terminal the descriptor is put in
// a raw mode (no echo, no line editing, no signals from keys) until destruction.
class StdinKeyboard : public Keyboard {
 public:
  explicit StdinKeyboard(int fd);
  ~StdinKeyboard() override;
  StdinKeyboard(const StdinKeyboard&) = delete;
  StdinKeyboard& operator=(const StdinKeyboard&) = delete;

  bool KeyWaiting() override;
  std::uint8_t ReadKey() override;
  int PollFd() const override;
  bool AtEnd() const override { return ended_ && queue_.empty(); }

 private:
  void Pump();

  int fd_;
  bool raw_ = false;
  bool ended_ = false;
  std::uint32_t hangups_at_start_;
  std::deque<std::uint8_t> queue_;
};

// A session whose standard input belongs to the caller and that has no terminal for the
// sysop: no key ever arrives.
class NullKeyboard : public Keyboard {
 public:
  bool KeyWaiting() override { return false; }
  std::uint8_t ReadKey() override { return 0; }
  bool AtEnd() const override { return true; }
};

}  // namespace morvek
