// The monitor's side of a node's socket: the connection that brings the node's screen in
// and takes the sysop's keys out, and the search for running nodes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "monitor/monitor_protocol.h"
#include "platform/screen_buffer.h"

namespace morvek {

class MonitorConnection {
 public:
  enum class State {
    kAttached,  // frames are coming
    kRefused,   // the node said no (refusal())
    kEnded,     // the node closed the connection: it has ended or dropped this monitor
    kBroken,    // the node sent something that is not a message
  };

  // Connects to the node socket at `path`. Returns nullptr, with the reason in `why`, when
  // nothing listens there, or when the socket file or the process listening on it belongs
  // to another user than this process's.
  static std::unique_ptr<MonitorConnection> Open(const std::string& path, std::string* why);
  ~MonitorConnection();
  MonitorConnection(const MonitorConnection&) = delete;
  MonitorConnection& operator=(const MonitorConnection&) = delete;

  // The descriptor to wait on for the node's messages.
  int fd() const { return fd_; }
  // Takes in what has arrived, without waiting, and shows every frame on `screen`.
  State Receive(ScreenBuffer& screen);
  // Waits up to `timeout_ms` for the node's first message: the screen, or a refusal.
  State AwaitFirst(ScreenBuffer& screen, int timeout_ms);
  State state() const { return state_; }
  const std::string& refusal() const { return refusal_; }
  int frames() const { return frames_; }

  // Queues a key (or an extended key's scan code) and writes out what the socket takes.
  void SendKey(std::uint8_t key);
  void SendExtendedKey(std::uint8_t scan_code);
  // Writes queued keys as far as the socket takes them; false when the connection failed.
  bool WritePending();
  bool OutputPending() const { return !pending_.empty(); }

 private:
  explicit MonitorConnection(int fd) : fd_(fd) {}

  int fd_;
  State state_ = State::kAttached;
  MonitorMessageReader reader_;
  std::string refusal_;
  std::string pending_;
  int frames_ = 0;
};

// True when `path` is a socket file owned by this process's user.
bool SocketIsOurs(const std::string& path);

// A running node found by FindNodes.
struct NodeListing {
  std::string path;    // its socket
  std::string status;  // the first status-bar line, trimmed, or why it cannot be seen now
};

// The running nodes in `dir` and its run directory, or, when it has none, in its
// subdirectories (one per node) and theirs.
// Each is asked for its screen to fill in its status line; sockets that refuse connections
// are skipped, and those of another user are listed without being asked.
std::vector<NodeListing> FindNodes(const std::string& dir);

// The text of row `row` of `screen` with the blanks at both ends removed, as CP437.
std::string TrimmedRow(const ScreenBuffer& screen, int row);

}  // namespace morvek
