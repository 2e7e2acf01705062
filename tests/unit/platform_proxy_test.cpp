// The PROXY line with which the web bridge hands the browser's address to the door: which
// lines pass, and reading one from a connection without taking the caller's bytes after it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/proxy_preamble.h"

namespace morvek {
namespace {

// Three outcomes are kept apart: an address, an empty string for a valid line that names no
// source, and nullopt for a line to refuse.
TEST(ProxyLineTest, WellFormedLinesGiveTheSourceAddress) {
  struct Case {
    const char* line;
    std::optional<std::string> address;
  };
  // The address comes back in its shortest form, so 2001:db8:0:0::1 is returned as 2001:db8::1.
  // The refused lines are near misses, each wrong in one respect: 65536 is one above the highest
  // port, and 05123 has a leading zero.
  const Case cases[] = {
      {"PROXY TCP4 203.0.113.7 127.0.0.1 51234 8080\r\n", "203.0.113.7"},
      {"PROXY TCP6 2001:db8:0:0::1 ::1 51234 443\r\n", "2001:db8::1"},
      {"PROXY UNKNOWN\r\n", ""},
      {"PROXY UNKNOWN ffff::1 ::1 1 2\r\n", ""},
      // Not well formed: the door refuses the connection.
      {"PROXY TCP4 203.0.113.7 127.0.0.1 51234 8080\n", std::nullopt},
      {"PROXY TCP4 203.0.113.7 127.0.0.1 51234\r\n", std::nullopt},
      {"PROXY TCP4  203.0.113.7 127.0.0.1 51234 8080\r\n", std::nullopt},
      {"PROXY TCP4 203.0.113.7 127.0.0.1 51234 8080 \r\n", std::nullopt},
      {"PROXY TCP4 2001:db8::1 127.0.0.1 51234 8080\r\n", std::nullopt},
      {"PROXY TCP6 203.0.113.7 ::1 51234 8080\r\n", std::nullopt},
      {"PROXY TCP4 bbs.example.org 127.0.0.1 51234 8080\r\n", std::nullopt},
      {"PROXY TCP4 203.0.113.7 127.0.0.1 65536 8080\r\n", std::nullopt},
      {"PROXY TCP4 203.0.113.7 127.0.0.1 05123 8080\r\n", std::nullopt},
      {"PROXY UDP4 203.0.113.7 127.0.0.1 51234 8080\r\n", std::nullopt},
      {"proxy TCP4 203.0.113.7 127.0.0.1 51234 8080\r\n", std::nullopt},
      {"PROXY TCP4 203.0.113.7\r127.0.0.1 51234 8080\r\n", std::nullopt},
      {"Rowan Ashe\r\n", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseProxyLine(c.line), c.address) << c.line;
  }
  // 14 characters, 100 more and the line end make 116 bytes, above the 107 that this form of PROXY
  // line may have. Words after UNKNOWN are otherwise let through, so the length is what gets it
  // refused.
  const std::string too_long = "PROXY UNKNOWN " + std::string(100, 'x') + "\r\n";
  EXPECT_EQ(ParseProxyLine(too_long), std::nullopt);
}

// A connection on loopback: `client` is the bridge's end, `server` the door's.
class LoopbackConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    // The zeroed address leaves the port at 0, so the system picks a free one; getsockname below
    // reads it back into addr for connect to use.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length), 0);
    client = socket(AF_INET, SOCK_STREAM, 0);
    // The listening socket's queue completes the connection before accept is called, so one thread
    // can play both ends.
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    server = accept(listener, nullptr, nullptr);
    close(listener);
    ASSERT_GE(server, 0);
  }
  void TearDown() override {
    if (client >= 0) close(client);
    if (server >= 0) close(server);
  }
  // The messages are short enough for one write to take them whole. A failed ASSERT here ends this
  // helper, not the test that called it.
  void Send(const std::string& bytes) {
    ASSERT_EQ(write(client, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string Rest() {
    // Ending the client's side lets the loop below stop at end of stream; with it open, read would
    // block once the bytes ran out. Nothing can be sent after this.
    shutdown(client, SHUT_WR);
    std::string rest;
    char buffer[256];
    for (ssize_t n; (n = read(server, buffer, sizeof buffer)) > 0;) rest.append(buffer, n);
    return rest;
  }

  int client = -1;
  int server = -1;
};

TEST_F(LoopbackConnection, TheLineIsReadAndTheCallersKeysAreLeft) {
  // The line and the caller's first keys go out in one write, so a reader that took whatever had
  // arrived would swallow "Rowan" along with the line.
  Send("PROXY TCP4 198.51.100.20 127.0.0.1 40000 8080\r\nRowan\r");
  std::string why;
  EXPECT_EQ(ReadProxyPreamble(server, 1000, why), "198.51.100.20") << why;
  EXPECT_EQ(Rest(), "Rowan\r");
}

TEST_F(LoopbackConnection, MissingMalformedOrSlowLinesAreRefused) {
  struct Case {
    const char* bytes;
    bool end;  // the bridge closes its end after the bytes
  };
  const Case cases[] = {
      {"Rowan Ashe\r\n", false},                         // no line: refused at the first byte
      {"PROXY TCP4 198.51.100.20 127.0.0.1\r\n", false},  // malformed
      {"PROXY TCP4 198.51.100.20", true},                 // the connection ends first
      {"PROXY TCP4 198.51.100.20", false},                // the rest never comes
  };
  for (const Case& c : cases) {
    // A fresh connection for each case, so no bytes or closed ends carry over. TearDown leaves the
    // old descriptor numbers in place, so SetUp has to follow at once.
    TearDown();
    SetUp();
    Send(c.bytes);
    // Ends the stream in one direction only; the descriptor itself stays open for TearDown to
    // close.
    if (c.end) shutdown(client, SHUT_WR);
    const auto start = std::chrono::steady_clock::now();
    std::string why;
    EXPECT_EQ(ReadProxyPreamble(server, 300, why), std::nullopt) << c.bytes;
    EXPECT_FALSE(why.empty());
    // Two seconds leave a busy machine ample room over the limit of 300 milliseconds. The last
    // case has to run to that limit, as neither a further byte nor an end of stream arrives.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.bytes;
  }
}

TEST(ProxyPreambleTest, OnlyALoopbackPeerMayHandAnAddressOver) {
  int pair[2];
  // A Unix socket pair has no network address as its peer. The line itself is well formed, so the
  // refusal can come only from the check of the peer, which the reason has to name.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const std::string line = "PROXY TCP4 198.51.100.20 127.0.0.1 40000 8080\r\n";
  ASSERT_EQ(write(pair[0], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  std::string why;
  EXPECT_EQ(ReadProxyPreamble(pair[1], 300, why), std::nullopt);
  EXPECT_NE(why.find("loopback"), std::string::npos) << why;
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
}  // namespace morvek
