// Callers' addresses: their canonical form, the networks that hold them, and where a
// connection on standard input comes from.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/net_address.h"

namespace morvek {
namespace {

TEST(CallerAddress, OneFormForEachAddress) {
  const struct {
    const char* text;
    const char* canonical;
  } cases[] = {
      {"203.0.113.5", "203.0.113.5"},
      {"::ffff:203.0.113.5", "203.0.113.5"},  // IPv4-mapped: the IPv4 caller it is
      {"::FFFF:cb00:7105", "203.0.113.5"},
      {"2001:0DB8:0:0::1", "2001:db8::1"},
      {"[2001:db8::1]", "2001:db8::1"},  // as socat writes an IPv6 peer
      {"fe80::1%eth0", "fe80::1"},
      {"::1", "::1"},
      {"", ""},
      {"unknown", ""},
      {"203.0.113", ""},
      {"203.0.113.5 51234", ""},
      {"caller.example.org", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CanonicalAddress(c.text), c.canonical) << c.text;
}

TEST(CallerAddress, NetworksHoldTheirAddresses) {
  const struct {
    const char* network;
    const char* address;
    bool inside;
  } cases[] = {
      {"192.168.1.0/24", "192.168.1.200", true},
      {"192.168.1.0/24", "192.168.2.1", false},
      {"10.0.0.0/8", "10.255.0.1", true},
      {"10.0.0.0/9", "10.128.0.1", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"0.0.0.0/0", "198.51.100.7", true},
      {"0.0.0.0/0", "2001:db8::1", false},  // one family never holds the other's
      {"2001:db8::/32", "2001:db8:ffff::9", true},
      {"2001:db8::/32", "2001:db9::1", false},
      {"::ffff:10.0.0.0/104", "10.1.2.3", true},  // a mapped network is the IPv4 one
      {"::ffff:10.0.0.0/104", "11.1.2.3", false},
  };
  for (const auto& c : cases) {
    const std::optional<Network> n = ParseNetwork(c.network);
    ASSERT_TRUE(n.has_value()) << c.network;
    EXPECT_EQ(n->Contains(c.address), c.inside) << c.network << " " << c.address;
  }
  for (const char* bad : {"", "10.0.0.0/33", "10.0.0.0/", "10.0.0.0/8x", "2001:db8::/129",
                          "::ffff:10.0.0.0/95", "fe80::1%eth0", "example.org/24", "10.0.0.0/-1"}) {
    EXPECT_FALSE(ParseNetwork(bad).has_value()) << bad;
  }
}

// A TCP connection on the loopback interface: the accepted end and the connecting end.
struct Loopback {
  Loopback() {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    caller = socket(AF_INET, SOCK_STREAM, 0);
    connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address);
    served = accept(listener, nullptr, nullptr);
    close(listener);
  }
  ~Loopback() {
    close(caller);
    close(served);
  }
  int caller = -1;
  int served = -1;
};

TEST(CallerAddress, WhereTheConnectionComesFrom) {
  const char* ssh = "198.51.100.7 51234 192.0.2.1 22";
  {
    SCOPED_TRACE("a socket of the internet: its peer, whatever else the environment says");
    Loopback tcp;
    ASSERT_GE(tcp.served, 0);
    EXPECT_EQ(ConnectionAddress(tcp.served, "203.0.113.5", ssh), "127.0.0.1");
  }
  int local[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, local), 0);
  // socat's EXEC: a local socket pair, and the peer socat names.
  EXPECT_EQ(ConnectionAddress(local[0], "[::ffff:203.0.113.5]", ssh), "203.0.113.5");
  EXPECT_EQ(ConnectionAddress(local[0], "", ssh), "198.51.100.7");
  close(local[0]);
  close(local[1]);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  // sshd's pipes: SSH_CONNECTION; a SOCAT_PEERADDR there is not socat's.
  EXPECT_EQ(ConnectionAddress(pipe_ends[0], "203.0.113.5", ssh), "198.51.100.7");
  EXPECT_EQ(ConnectionAddress(pipe_ends[0], "", ""), "");
  EXPECT_EQ(ConnectionAddress(pipe_ends[0], "", "garbage"), "");
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

// A connection from one of these was opened on this machine: the loopback network, and
// the addresses of its interfaces.
TEST(CallerAddress, ThisMachinesOwnAddresses) {
  for (const char* own : {"127.0.0.1", "127.0.1.1", "::1"}) {
    EXPECT_TRUE(IsThisMachinesAddress(own)) << own;
  }
  for (const char* other : {"203.0.113.254", "128.0.0.1", "2001:db8::fe", "::2", "", "localhost"}) {
    EXPECT_FALSE(IsThisMachinesAddress(other)) << other;
  }
  // The address this machine sends from towards another is one of its interfaces' (a
  // datagram socket's connect sends nothing).
  const int probe = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in far{};
  far.sin_family = AF_INET;
  far.sin_port = htons(9);
  inet_pton(AF_INET, "203.0.113.254", &far.sin_addr);
  sockaddr_in mine{};
  socklen_t length = sizeof mine;
  const bool routed = connect(probe, reinterpret_cast<sockaddr*>(&far), sizeof far) == 0 &&
                      getsockname(probe, reinterpret_cast<sockaddr*>(&mine), &length) == 0;
  close(probe);
  if (!routed) GTEST_SKIP() << "no route off this machine";
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &mine.sin_addr, text, sizeof text);
  EXPECT_TRUE(IsThisMachinesAddress(text)) << text;
}

}  // namespace
}  // namespace morvek
