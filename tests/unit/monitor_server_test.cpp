// The node's monitor socket, driven by hand: the test is both the node (calling Offer and
// Service as the platform's wait does) and the monitor at the other end.
#include "monitor/monitor_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "monitor/monitor_client.h"
#include "monitor/monitor_keyboard.h"
#include "monitor/monitor_socket.h"
#include "support/fake_platform.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

namespace fs = std::filesystem;

// A socket file with nothing listening, as a killed node leaves it.
void LeaveDeadSocket(const std::string& path) {
  // bind creates the file and close does not remove it. As listen is never called, a connection to
  // it is refused.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  close(fd);
}

// A pid that no process has now.
pid_t GonePid() {
  // Once waitpid has reaped the child, not even a zombie holds the pid. _exit ends the child
  // without running the test program's own exit handlers.
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// Characters and attributes only. The cursor is not included and has to be checked separately.
std::string ScreenText(const ScreenBuffer& s) {
  std::string text;
  for (int row = 1; row <= ScreenBuffer::kRows; ++row) {
    for (int col = 1; col <= ScreenBuffer::kColumns; ++col) {
      text += static_cast<char>(s.At(col, row).ch);
      text += static_cast<char>(s.At(col, row).attr);
    }
  }
  return text;
}

void Print(ScreenBuffer& s, std::string_view text) {
  for (char c : text) s.PutByte(static_cast<std::uint8_t>(c));
}

// Time is now_, moved by hand, so the tests decide when a frame falls due. Screen changes go
// through screen_, Wait passes them to the server, and Receive draws what arrived on seen_ for
// comparison.
class MonitorServerTest : public ::testing::Test {
 protected:
  MonitorServerTest() {
    std::string why;
    server_ = MonitorServer::Start(".", name_, &why);
    EXPECT_TRUE(server_) << why;
  }

  // One pass of the node's wait: frames first, then at most `wait_ms` in poll, then service.
  void Wait(int wait_ms = 20) {
    // The order is that of a real wait. WaitLimit may shorten the poll when a frame is pending,
    // and Service gets the same entries that AddPollFds filled, now with poll's results in them.
    server_->Offer(screen_, now_);
    pollfd fds[MonitorServer::kMaxPollFds];
    const int count = server_->AddPollFds(fds);
    poll(fds, static_cast<nfds_t>(count), server_->WaitLimit(wait_ms, now_));
    server_->Service(fds, count, screen_, now_);
  }

  // A monitor attached through the node's wait.
  std::unique_ptr<MonitorConnection> Attach() {
    std::string why;
    // The kernel completes the connection as soon as the socket listens, so Open succeeds before
    // the server has taken it. The single Wait then accepts the monitor and sends its first frame.
    auto monitor = MonitorConnection::Open(name_, &why);
    EXPECT_TRUE(monitor) << why;
    Wait();
    return monitor;
  }

  // What the monitor has received by now: a Unix socket hands over what was sent at once.
  MonitorConnection::State Receive(MonitorConnection& monitor) { return monitor.Receive(seen_); }

  // Declared first, so the directory exists before the server starts in it and is removed after
  // the server has gone.
  testing::TempGameDir dir_;
  const std::string name_ = NodeSocketName(getpid());
  std::unique_ptr<MonitorServer> server_;
  ScreenBuffer screen_;
  ScreenBuffer seen_;
  std::int64_t now_ = 1000;
};

TEST_F(MonitorServerTest, SocketIsTheOwnersAloneAndGoesWithTheNode) {
  struct stat st;
  ASSERT_EQ(lstat(name_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600);
  auto monitor = Attach();
  // The name must go even while a monitor is attached.
  server_.reset();
  EXPECT_FALSE(fs::exists(name_));
}

TEST_F(MonitorServerTest, AMonitorSeesTheScreenAtOnceAndThenEveryChangeAtMostEveryInterval) {
  Print(screen_, "Hello sysop");
  auto monitor = Attach();
  ASSERT_EQ(Receive(*monitor), MonitorConnection::State::kAttached);
  EXPECT_EQ(monitor->frames(), 1);
  EXPECT_EQ(ScreenText(seen_), ScreenText(screen_));

  Print(screen_, "!");
  // The first frame went out at 1000 and the next may follow 50 ms later. At 1010 the change is
  // held back and 40 ms remain, which caps a wait of 100 as well as an endless one (-1). At 1050
  // it is sent.
  now_ += 10;
  Wait(100);
  Receive(*monitor);
  EXPECT_EQ(monitor->frames(), 1) << "too soon after the last frame";
  EXPECT_EQ(server_->WaitLimit(100, now_), 40) << "the wait ends when the frame falls due";
  EXPECT_EQ(server_->WaitLimit(-1, now_), 40) << "a wait without an end too";

  now_ += 40;
  Wait();
  Receive(*monitor);
  EXPECT_EQ(monitor->frames(), 2);
  EXPECT_EQ(ScreenText(seen_), ScreenText(screen_));
  // "Hello sysop!" is 12 characters, so the cursor stands in column 13.
  EXPECT_EQ(seen_.WhereX(), 13);

  now_ += 500;
  Wait();
  Receive(*monitor);
  EXPECT_EQ(monitor->frames(), 2) << "nothing changed";
}

TEST_F(MonitorServerTest, KeysArriveInOrderAndAfterTheLocalKeyboardsOwn) {
  testing::FakeClock clock;
  testing::FakeKeyboard local(clock);
  MonitorKeyboard keyboard(local, *server_);
  auto monitor = Attach();
  monitor->SendKey('a');
  monitor->SendExtendedKey(0x2E);
  monitor->SendKey('b');
  // Typed after the monitor's keys were sent, yet expected first in the result: the local keyboard
  // is read before the monitor's queue.
  local.Type(std::string("\0\x48", 2));
  Wait();
  std::string got;
  while (keyboard.KeyWaiting()) got += static_cast<char>(keyboard.ReadKey());
  // An extended key arrives as two bytes, 0 and its scan code, which makes six in all. The literal
  // is split because a and b are hex digits and would otherwise be taken into \x48 and \x2E.
  EXPECT_EQ(got, std::string("\0\x48"
                             "a\0\x2E"
                             "b",
                             6));
  EXPECT_FALSE(keyboard.AtEnd());
}

TEST_F(MonitorServerTest, ASecondMonitorIsRefusedWithAReason) {
  auto first = Attach();
  // Connecting still works for the second monitor. The refusal comes as a message, so he can be
  // told why.
  auto second = Attach();
  Receive(*first);
  ASSERT_EQ(Receive(*second), MonitorConnection::State::kRefused);
  EXPECT_EQ(second->refusal(), MonitorServer::kBusyText);
  EXPECT_TRUE(server_->MonitorAttached());
  Print(screen_, "still here");
  // Past the frame interval, so the change is due. Two frames for the first monitor, one on
  // attaching and one now, show that the refusal did not disturb him.
  now_ += 100;
  Wait();
  EXPECT_EQ(Receive(*first), MonitorConnection::State::kAttached);
  EXPECT_EQ(first->frames(), 2);
}

TEST_F(MonitorServerTest, AMonitorJustGoneDoesNotKeepTheNextOut) {
  auto probe = Attach();  // as a listing looks at a node before the sysop attaches
  probe.reset();
  // The server has had no pass since the probe closed. Attach makes just one, so that pass must
  // notice the hang-up and still take the newcomer.
  auto monitor = Attach();
  EXPECT_EQ(Receive(*monitor), MonitorConnection::State::kAttached) << monitor->refusal();
  EXPECT_EQ(monitor->frames(), 1);
}

TEST_F(MonitorServerTest, AMonitorThatMisbehavesOrGoesIsDroppedAndAnotherMayAttach) {
  struct Case {
    const char* name;
    std::string bytes;  // what the monitor sends before it stops
    bool hang_up;
  };
  const Case cases[] = {
      {"garbage", "Kahello", false},
      {"gone in the middle of a key", "K", true},
      {"gone", "", true},
  };
  for (const Case& c : cases) {
    // A bare socket instead of MonitorConnection, which would send only well-formed records. In
    // "Kahello" the Ka is a good key and the rest is garbage.
    const int fd = ConnectToSocket(name_);
    ASSERT_GE(fd, 0);
    Wait();
    ASSERT_TRUE(server_->MonitorAttached()) << c.name;
    ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), 0), static_cast<ssize_t>(c.bytes.size()));
    if (c.hang_up) close(fd);
    // Reading the bytes and noticing the end may take separate passes, so a few are allowed, with
    // a limit so that a failure cannot hang the test.
    for (int i = 0; i < 5 && server_->MonitorAttached(); ++i) Wait();
    EXPECT_FALSE(server_->MonitorAttached()) << c.name;
    if (!c.hang_up) close(fd);
    while (server_->KeyWaiting()) server_->ReadKey();
    auto next = Attach();
    EXPECT_EQ(Receive(*next), MonitorConnection::State::kAttached) << c.name;
    EXPECT_EQ(next->frames(), 1) << c.name;
    // He must be gone, and the server must have noticed, before the next case connects, since only
    // one monitor is served at a time.
    next.reset();
    Wait();
  }
}

TEST_F(MonitorServerTest, AMonitorThatNeverReadsIsDroppedWithoutTheNodeWaiting) {
  const int fd = ConnectToSocket(name_);
  ASSERT_GE(fd, 0);
  Wait();
  int frames = 0;
  // Every pass changes the screen and moves the clock a full interval, so a frame is due each time
  // and the unread ones fill the socket's buffer. The limit of 10000 frames is about 40 MB, far
  // more than a buffer holds.
  while (server_->MonitorAttached() && frames < 10000) {
    Print(screen_, "x");
    now_ += MonitorServer::kFrameIntervalMs;
    Wait(0);
    ++frames;
  }
  EXPECT_FALSE(server_->MonitorAttached()) << "still attached after " << frames << " frames";
  close(fd);
  auto next = Attach();
  EXPECT_EQ(Receive(*next), MonitorConnection::State::kAttached);
}

TEST_F(MonitorServerTest, TheLastScreenReachesTheMonitorWhenTheNodeEnds) {
  auto monitor = Attach();
  Print(screen_, "Fatal file error 2");
  // now_ has not moved since the first frame, so an ordinary offer would hold this change back.
  // The final frame must go out regardless of the interval.
  server_->SendFinalFrame(screen_);
  server_.reset();
  // What was sent before the close can still be read, so the loop runs until the end of the
  // stream, with the last frame drawn on the way.
  while (Receive(*monitor) == MonitorConnection::State::kAttached) {
  }
  EXPECT_EQ(monitor->state(), MonitorConnection::State::kEnded);
  EXPECT_EQ(monitor->frames(), 2);
  EXPECT_EQ(ScreenText(seen_), ScreenText(screen_));
}

TEST(MonitorSocketTest, StartReplacesDeadSocketsAndLeavesEverythingElse) {
  testing::TempGameDir dir;
  const std::string own = NodeSocketName(getpid());
  const std::string dead_node = NodeSocketName(GonePid());
  // The node's own name can be taken by a dead socket too, when an earlier process had the same
  // pid.
  LeaveDeadSocket(own);
  LeaveDeadSocket(dead_node);
  LeaveDeadSocket("other.sock");
  LeaveDeadSocket(dead_node + ".new");  // killed while making it
  std::string why;
  // This one is really listening, so it must survive the sweep although its name has the same form
  // as the dead node's.
  const int live = ListenOnSocket(NodeSocketName(1), &why);
  ASSERT_GE(live, 0) << why;

  auto server = MonitorServer::Start(".", own, &why);
  ASSERT_TRUE(server) << why;
  EXPECT_FALSE(IsDeadSocket(own)) << "replaced by a live one";
  EXPECT_FALSE(fs::exists(dead_node));
  EXPECT_FALSE(fs::exists(dead_node + ".new"));
  EXPECT_TRUE(fs::exists("other.sock")) << "not a node's";
  EXPECT_TRUE(fs::exists(NodeSocketName(1))) << "a live node's";
  close(live);
}

TEST(MonitorSocketTest, ASocketDeepInTheTreeIsReachedByItsFullPath) {
  testing::TempGameDir dir;
  // A socket address holds 108 bytes on Linux and the directory name alone has 120. Binding
  // therefore uses the short name from inside the directory, while the monitor side is given the
  // full path.
  const fs::path deep = fs::current_path() / std::string(120, 'n') / "node1";
  fs::create_directories(deep);
  const fs::path back = fs::current_path();
  fs::current_path(deep);  // a node binds its name in its own directory
  std::string why;
  auto server = MonitorServer::Start(".", NodeSocketName(getpid()), &why);
  fs::current_path(back);
  ASSERT_TRUE(server) << why;
  const std::string path = (deep / NodeSocketName(getpid())).string();
  ASSERT_GT(path.size(), 108u);
  const int fd = ConnectToSocket(path);
  EXPECT_GE(fd, 0) << std::strerror(errno);
  close(fd);
  // The listing must return the full path, the same string that was just used to connect.
  EXPECT_EQ(NodeSocketsIn(deep.string()), std::vector<std::string>{path});
}

// A monitor that finds the name must be able to connect: the name may not appear before the
// socket listens. Another thread keeps trying the name being made; every socket made stays
// listening, so a refusal can only come from that gap.
TEST(MonitorSocketTest, TheNameAppearsOnlyOnceTheSocketListens) {
  testing::TempGameDir dir;
  constexpr int kSockets = 300;
  std::atomic<int> making{0};
  std::atomic<bool> done{false};
  std::atomic<int> refused{0};
  std::thread monitor([&] {
    while (!done) {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string name = "s" + std::to_string(making.load()) + ".sock";
      std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
      // Non-blocking, so a full queue of waiting connections returns an error at once and does not
      // stall the thread.
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
      // A name that does not exist yet gives ENOENT and is no failure. ECONNREFUSED means that the
      // file was there with nobody listening.
      if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
          errno == ECONNREFUSED) {
        ++refused;
      }
      close(fd);
    }
  });
  std::vector<int> listening;
  std::string why;
  for (int i = 0; i < kSockets; ++i) {
    // Set before the socket is made, so the other thread is already trying the name when it
    // appears.
    making = i;
    const int fd = ListenOnSocket("s" + std::to_string(i) + ".sock", &why);
    EXPECT_GE(fd, 0) << why;
    listening.push_back(fd);
  }
  done = true;
  // The thread must have ended before the sockets are closed. A closed one leaves its file behind
  // and would refuse a connection, which would be counted.
  monitor.join();
  for (const int fd : listening) close(fd);
  EXPECT_EQ(refused, 0);
}

TEST(MonitorSocketTest, StartFailsOnAFileThatIsNotASocketAndLeavesIt) {
  testing::TempGameDir dir;
  const std::string own = NodeSocketName(getpid());
  dir.WriteFile(own, "sysop notes");
  std::string why;
  EXPECT_FALSE(MonitorServer::Start(".", own, &why));
  // The reason must name the file, so the sysop knows what is in the way.
  EXPECT_NE(why.find(own), std::string::npos) << why;
  EXPECT_EQ(dir.ReadFile(own), "sysop notes");
}

}  // namespace
}  // namespace morvek
