// Something besides the console that shows the local screen elsewhere and takes part in every
// wait with descriptors of its own (the sysop's monitor on a socket). The platform knows it
// only by this interface; whoever builds the platform builds the watcher and hands it in.
#pragma once

#include <poll.h>

#include <cstdint>

#include "platform/screen_buffer.h"

namespace morvek {

class ScreenWatcher {
 public:
  // Descriptors AddPollFds may add.
  static constexpr int kMaxPollFds = 2;

  virtual ~ScreenWatcher() = default;

  // Before a wait: the screen as it stands, which the watcher shows now or holds back.
  virtual void Offer(const ScreenBuffer& screen, std::int64_t now_ms) = 0;
  // `max_ms` (-1: no limit), or less when the watcher has something due sooner.
  virtual int WaitLimit(int max_ms, std::int64_t now_ms) const = 0;
  // Puts the descriptors to wait on into `fds` (room for kMaxPollFds); returns how many.
  virtual int AddPollFds(pollfd* fds) const = 0;
  // After the wait, given those descriptors with their revents.
  virtual void Service(const pollfd* fds, int count, const ScreenBuffer& screen,
                       std::int64_t now_ms) = 0;
  // At the end of the run: the last screen, as far as it goes out without waiting.
  virtual void SendFinalFrame(const ScreenBuffer& screen) = 0;
};

}  // namespace morvek
