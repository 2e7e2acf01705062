// The local keyboard with the monitor's keys merged in: both are the sysop's keys.
#pragma once

#include "monitor/monitor_server.h"
#include "platform/platform.h"

namespace morvek {

// Keys from `local` come first, then the monitor's. An extended key is never split: after a
// 0, its scan code is read from the keyboard that gave the 0.
class MonitorKeyboard : public Keyboard {
 public:
  MonitorKeyboard(Keyboard& local, MonitorServer& monitor) : local_(local), monitor_(monitor) {}

  bool KeyWaiting() override;
  std::uint8_t ReadKey() override;
  // The local keyboard's descriptor; the platform waits on the monitor's sockets itself.
  int PollFd() const override { return local_.PollFd(); }
  // The local keyboard has ended and no monitor key is waiting.
  bool AtEnd() const override { return local_.AtEnd() && !monitor_.KeyWaiting(); }

 private:
  enum class Source { kNone, kLocal, kMonitor };
  Source Next();

  Keyboard& local_;
  MonitorServer& monitor_;
  Source after_zero_ = Source::kNone;
};

}  // namespace morvek
