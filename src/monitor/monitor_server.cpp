/*
 * Runs the node's end of the monitor socket without blocking, driven by the caller's wait loop. A
 * round is Offer, WaitLimit and AddPollFds before the wait and Service after it, with times from
 * one clock. Output collects in pending_ and leaves as the socket takes it; input passes through
 * key_reader_ into keys_, which ReadKey empties. WritePending and ReadKeys can both end in Drop,
 * so client_fd_ has to be checked again after calling them.
 */
#include "monitor/monitor_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "monitor/monitor_socket.h"
#include "platform/terminal_guard.h"

namespace morvek {

namespace {

constexpr std::size_t kReadChunk = 512;

// Sends what fits now; the number of bytes sent, or -1 when the connection has failed.
ssize_t SendNow(int fd, const std::string& bytes) {
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; a SIGPIPE would by
    // default end the whole node.
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
  }
}

}  // namespace

std::unique_ptr<MonitorServer> MonitorServer::Start(const std::string& dir, const std::string& name,
                                                    std::string* why) {
  // Holding the directory open lets the destructor find the socket file by name even if the
  // working directory has changed.
  const int dir_fd = open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) {
    *why = "No monitor socket: the game directory cannot be opened.";
    return nullptr;
  }
  RemoveDeadNodeSockets(dir.empty() ? "." : dir);
  const std::string path = JoinPath(dir, name);
  const int fd = ListenOnSocket(path, why);
  if (fd < 0) {
    close(dir_fd);
    return nullptr;
  }
  return std::unique_ptr<MonitorServer>(new MonitorServer(fd, dir_fd, name, path));
}

MonitorServer::MonitorServer(int listen_fd, int dir_fd, std::string name, std::string path)
    : listen_fd_(listen_fd), dir_fd_(dir_fd), name_(std::move(name)), path_(std::move(path)) {
  struct stat st;
  if (fstatat(dir_fd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) inode_ = st.st_ino;
  // A fatal signal or exit() skips the destructor, not the removal.
  GuardSocketFile(dir_fd_, name_.c_str(), inode_);
}

MonitorServer::~MonitorServer() {
  ForgetSocketFile();
  if (client_fd_ >= 0) close(client_fd_);
  close(listen_fd_);
  // Only the file this node made: never one that has taken its place since.
  struct stat st;
  if (fstatat(dir_fd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode) &&
      st.st_ino == inode_) {
    unlinkat(dir_fd_, name_.c_str(), 0);
  }
  close(dir_fd_);
}

void MonitorServer::Offer(const ScreenBuffer& screen, std::int64_t now_ms) {
  held_back_ = false;
  if (client_fd_ < 0 || screen.Version() == sent_version_) return;
  if (now_ms - last_frame_ms_ < kFrameIntervalMs) {
    held_back_ = true;
    return;
  }
  SendFrame(screen, now_ms);
}

int MonitorServer::WaitLimit(int max_ms, std::int64_t now_ms) const {
  if (!held_back_) return max_ms;
  // With the last frame at 1000 and now 1020, the held-back frame is due in 30 ms; an overdue one
  // gives 0, not a negative wait.
  const std::int64_t due = std::max<std::int64_t>(last_frame_ms_ + kFrameIntervalMs - now_ms, 0);
  return static_cast<int>(max_ms < 0 ? due : std::min<std::int64_t>(due, max_ms));
}

int MonitorServer::AddPollFds(pollfd* fds) const {
  int count = 0;
  fds[count++] = {listen_fd_, POLLIN, 0};
  if (client_fd_ >= 0) {
    short events = 0;
    // With the queue full, POLLIN is left out, or unread keys in the socket would end every wait
    // at once.
    if (keys_.size() < kMaxQueuedKeys) events |= POLLIN;
    if (!pending_.empty()) events |= POLLOUT;
    fds[count++] = {client_fd_, events, 0};
  }
  return count;
}

void MonitorServer::Service(const pollfd* fds, int count, const ScreenBuffer& screen,
                            std::int64_t now_ms) {
  for (int i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == client_fd_) {
      if (fds[i].revents & POLLOUT) WritePending();
      if (client_fd_ >= 0) ReadKeys(fds[i].revents);
    } else if (fds[i].fd == listen_fd_) {
      Accept(screen, now_ms);
    }
  }
}

void MonitorServer::SendFinalFrame(const ScreenBuffer& screen) {
  if (client_fd_ < 0) return;
  if (screen.Version() != sent_version_) {
    pending_ += EncodeFrame(screen);
    sent_version_ = screen.Version();
  }
  WritePending();
}

std::uint8_t MonitorServer::ReadKey() {
  if (keys_.empty()) return 0;
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

void MonitorServer::Accept(const ScreenBuffer& screen, std::int64_t now_ms) {
  for (;;) {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // nothing more waiting, or out of descriptors: try again on the next wait
    }
    NoticeHangUp();
    if (!PeerIsSameUser(fd)) {
      Refuse(fd, kForeignUserText);
    } else if (client_fd_ >= 0) {
      Refuse(fd, kBusyText);
    } else {
      client_fd_ = fd;
      // A new reader, so that half a record or the broken state of the previous monitor does not
      // carry over.
      key_reader_ = MonitorKeyReader();
      SendFrame(screen, now_ms);
    }
  }
}

void MonitorServer::NoticeHangUp() {
  // Each pass either takes some bytes or drops the client, so the loop ends. A live monitor
  // reports no hang-up and returns at the poll.
  while (client_fd_ >= 0) {
    pollfd p{client_fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLHUP | POLLERR))) return;
    ReadKeys(p.revents);  // takes its last keys, then reads the end and drops it
  }
}

void MonitorServer::Refuse(int fd, const char* text) {
  SendNow(fd, EncodeRefusal(text));
  close(fd);
}

void MonitorServer::SendFrame(const ScreenBuffer& screen, std::int64_t now_ms) {
  // Appended, not replaced: the start of pending_ may be the rest of a half-sent message, and
  // cutting it would put the monitor out of step.
  pending_ += EncodeFrame(screen);
  sent_version_ = screen.Version();
  last_frame_ms_ = now_ms;
  WritePending();
  // Checked after writing, so just the unsent part counts. At 4005 bytes a message, 16 whole
  // frames (64080) fit under 65536 and a 17th does not.
  if (client_fd_ >= 0 && pending_.size() > kMaxPendingOutput) Drop();
}

void MonitorServer::WritePending() {
  if (client_fd_ < 0 || pending_.empty()) return;
  const ssize_t n = SendNow(client_fd_, pending_);
  if (n < 0) {
    Drop();
    return;
  }
  pending_.erase(0, static_cast<std::size_t>(n));
}

void MonitorServer::ReadKeys(short revents) {
  if (!(revents & (POLLIN | POLLHUP | POLLERR))) return;
  if (keys_.size() >= kMaxQueuedKeys) {
    // Nothing may be read now, and a hung-up socket would wake every wait at once.
    if (revents & (POLLHUP | POLLERR)) Drop();
    return;
  }
  char buffer[kReadChunk];
  const std::size_t room = std::min(sizeof buffer, 2 * (kMaxQueuedKeys - keys_.size()));
  for (;;) {
    const ssize_t n = recv(client_fd_, buffer, room, MSG_DONTWAIT);
    if (n > 0) {
      // One successful read per call is enough, since poll reports the socket again while bytes
      // remain.
      if (!key_reader_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), keys_)) {
        Drop();
      }
      return;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    Drop();  // the monitor has gone
    return;
  }
}

// Keys already in keys_ stay for the game to read. Clearing pending_ makes the next monitor's
// stream start at a message header.
void MonitorServer::Drop() {
  close(client_fd_);
  client_fd_ = -1;
  pending_.clear();
  held_back_ = false;
}

}  // namespace morvek
