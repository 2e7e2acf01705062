// The node's side of the sysop's monitor: a socket in the game directory on which one
// monitor at a time sees the local screen and types local keys. Nothing here ever waits:
// frames go out as far as the monitor takes them, and a monitor that falls too far behind,
// sends garbage or goes away is dropped while the node carries on.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "monitor/monitor_protocol.h"
#include "platform/screen_buffer.h"
#include "platform/screen_watcher.h"

namespace morvek {

class MonitorServer : public ScreenWatcher {
 public:
  // Frames follow changes at most this often.
  static constexpr int kFrameIntervalMs = 50;
  // A monitor with more than this waiting to be written (on top of what its socket holds)
  // has stopped reading and is dropped.
  static constexpr std::size_t kMaxPendingOutput = 64 * 1024;
  // Keys beyond this stay in the socket until the game takes some.
  static constexpr std::size_t kMaxQueuedKeys = 4096;
  static constexpr const char* kBusyText = "Another monitor is already attached to this node.";
  static constexpr const char* kForeignUserText =
      "This node runs under another account; attaching is not allowed.";

  // Listens on `name` in directory `dir`, after removing the sockets of dead nodes there.
  // Returns nullptr, with the reason in `why`, when the socket cannot be made.
  static std::unique_ptr<MonitorServer> Start(const std::string& dir, const std::string& name,
                                              std::string* why);
  // Closes the connections and removes the socket file.
  ~MonitorServer() override;
  MonitorServer(const MonitorServer&) = delete;
  MonitorServer& operator=(const MonitorServer&) = delete;

  // Before a wait: sends `screen` to the monitor when it changed since the last frame and
  // the last frame is at least kFrameIntervalMs old; otherwise the frame is held back.
  void Offer(const ScreenBuffer& screen, std::int64_t now_ms) override;
  // `max_ms` (-1: no limit), or less when a held-back frame falls due sooner.
  int WaitLimit(int max_ms, std::int64_t now_ms) const override;
  // Puts the descriptors to wait on into `fds` (room for kMaxPollFds); returns how many.
  int AddPollFds(pollfd* fds) const override;
  // After the wait, given the descriptors with their revents: takes in a new monitor (which
  // gets the screen at once) or refuses it, reads keys, writes what is pending.
  void Service(const pollfd* fds, int count, const ScreenBuffer& screen,
               std::int64_t now_ms) override;
  // At the end of the run: the last screen, as far as it goes out without waiting.
  void SendFinalFrame(const ScreenBuffer& screen) override;

  // Keys from the monitor as PC keyboard bytes (an extended key is 0 and its scan code).
  bool KeyWaiting() const { return !keys_.empty(); }
  std::uint8_t ReadKey();

  bool MonitorAttached() const { return client_fd_ >= 0; }
  // The socket file, as bound.
  const std::string& path() const { return path_; }

 private:
  MonitorServer(int listen_fd, int dir_fd, std::string name, std::string path);
  void Accept(const ScreenBuffer& screen, std::int64_t now_ms);
  // A monitor that has gone, but whose end has not been read yet, does not keep the next
  // one out (a listing's probe that the sysop's attach follows at once).
  void NoticeHangUp();
  void Refuse(int fd, const char* text);
  void SendFrame(const ScreenBuffer& screen, std::int64_t now_ms);
  void WritePending();
  void ReadKeys(short revents);
  void Drop();

  int listen_fd_;
  int dir_fd_;
  std::string name_;
  std::string path_;
  ino_t inode_ = 0;
  int client_fd_ = -1;
  std::string pending_;
  MonitorKeyReader key_reader_;
  std::deque<std::uint8_t> keys_;
  std::uint64_t sent_version_ = 0;
  std::int64_t last_frame_ms_ = 0;
  bool held_back_ = false;
};

}  // namespace morvek
