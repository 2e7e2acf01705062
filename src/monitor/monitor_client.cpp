/*
 * Attaches to nodes through their sockets, takes their screen frames in, sends keys out and lists
 * the nodes it finds. Open hands out a connection only after checking the owner of the socket file
 * and then the peer. Receive decodes what has arrived onto the caller's ScreenBuffer, and once
 * state_ has left kAttached it reads no more. Keys wait in pending_ until WritePending gets them
 * out. FindNodes opens such a connection briefly for each node to fetch its status line.
 */
#include "monitor/monitor_client.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "monitor/monitor_socket.h"

namespace morvek {

namespace {

constexpr int kProbeTimeoutMs = 1000;
constexpr int kStatusRow = 24;

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> Subdirectories(const std::string& dir) {
  std::vector<std::string> found;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return found;
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = JoinPath(dir, name);
    if (IsDirectory(path)) found.push_back(path);
  }
  closedir(d);
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<NodeListing> ProbeNodes(const std::string& dir) {
  std::vector<NodeListing> nodes;
  for (const std::string& path : NodeSocketsIn(dir)) {
    if (!SocketIsOurs(path)) {
      nodes.push_back({path, "(another user's socket: not attached)"});
      continue;
    }
    std::string why;
    auto connection = MonitorConnection::Open(path, &why);
    if (!connection) continue;
    ScreenBuffer screen;
    // Still kAttached without a frame means the time ran out, so the node is listed as not
    // answering. A node that ended or sent something undecodable during the probe is left out.
    switch (connection->AwaitFirst(screen, kProbeTimeoutMs)) {
      case MonitorConnection::State::kAttached:
        nodes.push_back(
            {path, connection->frames() > 0 ? TrimmedRow(screen, kStatusRow) : "(no answer)"});
        break;
      case MonitorConnection::State::kRefused:
        nodes.push_back({path, "(" + connection->refusal() + ")"});
        break;
      default:
        break;
    }
  }
  return nodes;
}

}  // namespace

bool SocketIsOurs(const std::string& path) {
  struct stat st;
  // lstat does not follow a symbolic link, so a link to a socket fails the S_ISSOCK test.
  return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid();
}

std::unique_ptr<MonitorConnection> MonitorConnection::Open(const std::string& path,
                                                           std::string* why) {
  const std::string foreign = "The socket at " + path +
                              " belongs to another user; the monitor attaches only to its "
                              "own user's nodes.";
  // A socket someone else made (or a node another user runs) could send anything: it is
  // neither connected to nor, once connected, listened to.
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid != geteuid()) {
    *why = foreign;
    errno = EPERM;
    return nullptr;
  }
  const int fd = ConnectToSocket(path);
  if (fd < 0) {
    *why = errno == ECONNREFUSED ? "No node is running at " + path + "."
                                 : "Cannot attach to " + path + ": " + std::strerror(errno) + ".";
    return nullptr;
  }
  if (!PeerIsSameUser(fd)) {
    close(fd);
    *why = foreign;
    // Set after close, which may change errno itself.
    errno = EPERM;
    return nullptr;
  }
  // Receive relies on this: on a blocking descriptor its recv would wait for more data instead of
  // reporting EAGAIN once the socket is drained.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<MonitorConnection>(new MonitorConnection(fd));
}

MonitorConnection::~MonitorConnection() { close(fd_); }

MonitorConnection::State MonitorConnection::Receive(ScreenBuffer& screen) {
  char buffer[8192];
  while (state_ == State::kAttached) {
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n > 0) {
      reader_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      state_ = State::kEnded;
    }
    while (auto message = reader_.Next()) {
      if (message->tag == monitor::kRefusalTag) {
        refusal_ = message->payload;
        // Leaving kAttached also ends the outer loop, so a close that follows the refusal is not
        // read and cannot turn the state into kEnded.
        state_ = State::kRefused;
        break;
      }
      const auto frame = DecodeFramePayload(message->payload);
      if (!frame) {
        state_ = State::kBroken;
        break;
      }
      ApplyFrame(*frame, screen);
      ++frames_;
    }
    if (reader_.broken()) state_ = State::kBroken;
  }
  return state_;
}

MonitorConnection::State MonitorConnection::AwaitFirst(ScreenBuffer& screen, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Receive(screen) == State::kAttached && frames_ == 0) {
    // The remaining time is worked out anew each round, because poll may wake early for part of a
    // message or a signal. With 1000 ms allowed and a wake after 300 ms, the next poll waits at
    // most 700 ms.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    poll(&p, 1, static_cast<int>(left.count()));
  }
  return state_;
}

void MonitorConnection::SendKey(std::uint8_t key) {
  pending_ += EncodeKey(key);
  WritePending();
}

void MonitorConnection::SendExtendedKey(std::uint8_t scan_code) {
  pending_ += EncodeExtendedKey(scan_code);
  WritePending();
}

bool MonitorConnection::WritePending() {
  while (!pending_.empty()) {
    // MSG_NOSIGNAL makes a closed peer show up as an error here instead of a SIGPIPE, which by
    // default would end the process.
    const ssize_t n = send(fd_, pending_.data(), pending_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      pending_.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A full socket is no failure: the unsent keys stay in pending_ in order, and a later call
      // continues with them.
      return true;
    } else {
      pending_.clear();
      // A refusal or broken stream already recorded is the more exact reason, so it is kept.
      if (state_ == State::kAttached) state_ = State::kEnded;
      return false;
    }
  }
  return true;
}

std::vector<NodeListing> FindNodes(const std::string& dir) {
  // A node directory's own sockets and its run directory's: a node started before the
  // directory had one still answers in the directory itself.
  const auto probe = [](const std::string& node_dir, std::vector<NodeListing>& nodes) {
    std::vector<std::string> places = {node_dir};
    if (const std::string run = NodeSocketDirectory(node_dir); run != node_dir) places.push_back(run);
    for (const std::string& where : places) {
      std::vector<NodeListing> found = ProbeNodes(where);
      nodes.insert(nodes.end(), found.begin(), found.end());
    }
  };
  std::vector<NodeListing> nodes;
  probe(dir, nodes);
  // An entry of whatever kind counts, even another user's socket, so subdirectories are searched
  // only when both places list nothing.
  if (!nodes.empty()) return nodes;
  for (const std::string& sub : Subdirectories(dir)) probe(sub, nodes);
  return nodes;
}

std::string TrimmedRow(const ScreenBuffer& screen, int row) {
  const auto bytes = screen.RowBytes(row);
  std::string text(bytes.begin(), bytes.end());
  const std::size_t first = text.find_first_not_of(' ');
  // substr would throw for npos, so a blank row returns early. In "  Node 1 " the first non-blank
  // is at 2 and the last at 7, giving 7 - 2 + 1 = 6 characters.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace morvek
