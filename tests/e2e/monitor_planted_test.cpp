// Planted sockets: the sysop's monitor against a socket that is not a node of his. What it
// prints from a socket carries no control bytes, and it talks only to sockets (and
// listeners) of its own user.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "e2e/monitor_harness.h"
#include "monitor/monitor_protocol.h"
#include "monitor/monitor_socket.h"
#include "support/game_fixture.h"

namespace morvek::e2e {
namespace {

constexpr uid_t kNobody = 65534;

// A refusal that would retitle the sysop's window, set his clipboard, clear his screen and
// start a C1 sequence, were it printed as it came.
const std::string kHostileText =
    "\033]0;owned\007\033]52;c;ZXZpbA==\007\033[2J\x9b"
    "31mBusy\r\x7f";

// The first code point that is a control (C0 but the line feed, DEL, C1) or a byte that is
// not UTF-8, described; "" when there is none.
std::string FirstControl(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    char32_t c = b;
    std::size_t length = 1;
    if (b >= 0xF0) {
      c = b & 0x07, length = 4;
    } else if (b >= 0xE0) {
      c = b & 0x0F, length = 3;
    } else if (b >= 0xC0) {
      c = b & 0x1F, length = 2;
    } else if (b >= 0x80) {
      return "a stray byte " + std::to_string(b) + " at " + std::to_string(i);
    }
    if (i + length > s.size()) return "a cut sequence at " + std::to_string(i);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (s[i + k] & 0x3F);
    if ((c < 0x20 && c != '\n') || (c >= 0x7F && c <= 0x9F)) {
      return "control " + std::to_string(c) + " at " + std::to_string(i);
    }
    i += length;
  }
  return "";
}

// A listening socket that answers every connection with a refusal, on a thread of its own.
class PlantedSocket {
 public:
  PlantedSocket(const std::string& path, std::string text) : path_(path), text_(std::move(text)) {
    std::string why;
    fd_ = ListenOnSocket(path, &why);
    EXPECT_GE(fd_, 0) << why;
    thread_ = std::thread([this] { Serve(); });
  }
  ~PlantedSocket() {
    stop_ = true;
    thread_.join();
    if (fd_ >= 0) close(fd_);
    unlink(path_.c_str());
  }
  int connections() const { return connections_; }

 private:
  void Serve() {
    while (!stop_ && fd_ >= 0) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int client = accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      ++connections_;
      const std::string bytes = EncodeRefusal(text_);
      const ssize_t ignored = send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      (void)ignored;
      close(client);
    }
  }

  std::string path_, text_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// Two node sockets in a fresh directory, named for this process and its parent.
std::string SocketPath(const testing::TempGameDir& dir, int which) {
  return JoinPath(dir.path().string(), NodeSocketName(which == 0 ? getpid() : getppid()));
}

TEST(MonitorPlanted, ARefusalIsShownWithoutItsControlBytes) {
  testing::TempGameDir dir;
  PlantedSocket planted(SocketPath(dir, 0), kHostileText);
  PlantedSocket other(SocketPath(dir, 1), kHostileText);
  struct Case {
    const char* what;
    std::string arg;
    int exit_code;
  };
  const Case cases[] = {{"attaching to it", SocketPath(dir, 0), 1},
                        {"listing its directory", dir.path(), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string said;
    EXPECT_EQ(RunMonitorPlainly({c.arg}, &said), c.exit_code) << said;
    EXPECT_NE(said.find("Busy"), std::string::npos) << said;
    EXPECT_EQ(FirstControl(said), "") << said;
  }
  EXPECT_EQ(planted.connections(), 2);
}

class MonitorAsRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) {
      GTEST_SKIP() << "needs root, to make a socket of another user";
    }
  }
};

TEST_F(MonitorAsRoot, AnotherUsersSocketIsNeitherConnectedToNorAsked) {
  testing::TempGameDir dir;
  PlantedSocket planted(SocketPath(dir, 0), "Busy");
  PlantedSocket other(SocketPath(dir, 1), "Busy");
  for (int which = 0; which < 2; ++which) {
    ASSERT_EQ(chown(SocketPath(dir, which).c_str(), kNobody, kNobody), 0) << std::strerror(errno);
  }
  std::string said;
  EXPECT_EQ(RunMonitorPlainly({SocketPath(dir, 0)}, &said), 1);
  EXPECT_NE(said.find("belongs to another user"), std::string::npos) << said;
  EXPECT_EQ(RunMonitorPlainly({dir.path().string()}, &said), 0);
  EXPECT_NE(said.find(NodeSocketName(getpid()) + "  (another user's socket: not attached)"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("Busy"), std::string::npos) << said;
  EXPECT_EQ(planted.connections() + other.connections(), 0);
}

TEST_F(MonitorAsRoot, AListenerOfAnotherUserBehindOurOwnFileIsNotListenedTo) {
  testing::TempGameDir dir;
  const std::string path = SocketPath(dir, 0);
  if (path.size() >= sizeof(sockaddr_un::sun_path)) GTEST_SKIP() << "socket path too long";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    // Bound as root (the file is root's), listening and answering as nobody.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0 ||
        listen(fd, 4) != 0) {
      _exit(1);
    }
    if (write(ready[1], "r", 1) != 1) _exit(1);
    const int client = accept(fd, nullptr, nullptr);
    if (client >= 0) {
      const std::string bytes = EncodeRefusal("Busy");
      if (send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) _exit(1);
      close(client);
    }
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the listener did not start";
  close(ready[0]);
  std::string said;
  EXPECT_EQ(RunMonitorPlainly({path}, &said), 1);
  EXPECT_NE(said.find("belongs to another user"), std::string::npos) << said;
  EXPECT_EQ(said.find("Busy"), std::string::npos) << said;
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  unlink(path.c_str());
}

}  // namespace
}  // namespace morvek::e2e
