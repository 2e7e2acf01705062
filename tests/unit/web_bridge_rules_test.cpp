// The browser bridge's rules: the door's address, the origins let in and the PROXY line.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bridge_options.h"

namespace morvek::web {
namespace {

// Anything in 127.x.x.x passes, but only as four plain decimal numbers. Short, zero-led and
// hexadecimal forms are refused because address parsers differ in how they read them. An IPv6
// address needs its brackets, since "::1:2324" is itself a valid address without a port. Ports run
// from 1 to 65535, and nothing may follow the digits.
TEST(BridgeRulesTest, TheDoorIsALiteralLoopbackAddress) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"127.0.0.1:2324", true},
      {"127.8.9.10:65535", true},
      {"[::1]:2324", true},
      {"127.0.0.1.nip.io:2324", false},  // a name that the name service could send anywhere
      {"127.example.org:2324", false},
      {"localhost:2324", false},
      {"127.1:2324", false},
      {"127.0.0.01:2324", false},
      {"0x7f.0.0.1:2324", false},
      {"10.0.0.1:2324", false},
      {"[::2]:2324", false},
      {"::1:2324", false},
      {"127.0.0.1", false},
      {"127.0.0.1:0", false},
      {"127.0.0.1:65536", false},
      {"127.0.0.1:23x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseLoopbackAddress(c.text).has_value(), c.ok) << c.text;
  }
  const auto v6 = ParseLoopbackAddress("[::1]:2324");
  ASSERT_TRUE(v6);
  // The brackets belong to the written form only and are gone from the host.
  EXPECT_EQ(v6->host, "::1");
  EXPECT_EQ(v6->port, 2324);
}

TEST(BridgeRulesTest, OnlyThePagesOwnOriginOrAListedOneOpensAWebsocket) {
  struct Case {
    const char* origin;
    const char* host;
    bool allowed;
  };
  // The list is passed in every case, so the refusals also show that listing one origin lets in no
  // other.
  const std::vector<std::string> listed = {"https://bbs.example.org"};
  // Host carries no scheme, so a port missing there is taken from the origin's scheme: https
  // against a bare name means 443 on both sides. Names match whole and without regard to case. A
  // listed origin passes whatever Host says, but its scheme and port must match too.
  const Case cases[] = {
      {"http://127.0.0.1:8080", "127.0.0.1:8080", true},
      {"https://Game.Example.NET", "game.example.net", true},  // the default port both ways
      {"https://game.example.net:443", "game.example.net", true},
      {"http://[::1]:8080", "[::1]:8080", true},
      {"https://game.example.net", "game.example.net:8443", false},
      {"http://evil.example", "127.0.0.1:8080", false},
      {"http://127.0.0.1:8081", "127.0.0.1:8080", false},
      {"http://127.0.0.1.evil.example:8080", "127.0.0.1:8080", false},
      {"null", "127.0.0.1:8080", false},
      {"", "127.0.0.1:8080", false},
      {"file://", "127.0.0.1:8080", false},
      // Behind a web server that sends its own Host: the sysop lists the public origin.
      {"https://bbs.example.org", "127.0.0.1:8080", true},
      {"https://bbs.example.org:8443", "127.0.0.1:8080", false},
      {"http://bbs.example.org", "127.0.0.1:8080", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OriginAllowed(c.origin, c.host, listed), c.allowed) << c.origin << " " << c.host;
  }
}

sockaddr_storage Address(const char* text, int port) {
  sockaddr_storage addr{};
  if (std::strchr(text, ':') != nullptr) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET6, text, &v6->sin6_addr);
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, text, &v4->sin_addr);
  }
  return addr;
}

// Both addresses come first, the browser's before the called one, then both ports in the same
// order. Mapped addresses are turned back into IPv4 and sent as TCP4.
TEST(BridgeRulesTest, TheProxyLineNamesTheBrowserAndTheAddressItCalled) {
  EXPECT_EQ(ProxyLine(Address("203.0.113.7", 51234), Address("192.0.2.1", 8080)),
            "PROXY TCP4 203.0.113.7 192.0.2.1 51234 8080\r\n");
  // A listener on every address sees IPv4 browsers as mapped IPv6 addresses.
  EXPECT_EQ(ProxyLine(Address("::ffff:203.0.113.7", 51234), Address("::ffff:192.0.2.1", 8080)),
            "PROXY TCP4 203.0.113.7 192.0.2.1 51234 8080\r\n");
  EXPECT_EQ(ProxyLine(Address("2001:db8::7", 51234), Address("2001:db8::1", 443)),
            "PROXY TCP6 2001:db8::7 2001:db8::1 51234 443\r\n");
}

}  // namespace
}  // namespace morvek::web
