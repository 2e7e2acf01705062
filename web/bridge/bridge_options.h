// What the browser bridge is told on its command line, and the rules it applies that need no
// network: which addresses it may use, which page origins it lets in, and the PROXY line that
// hands a browser's address to the door.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvek::web {

struct HostPort {
  std::string host;  // an address literal, without brackets; empty for every address
  std::uint16_t port = 0;
};

struct BridgeOptions {
  HostPort listen;          // where browsers call; port 0 takes a free one
  std::string web_dir;      // the page's files
  HostPort door;            // the door's loopback socket
  std::string cert, key;    // TLS, both or neither
  int connections = 16;     // browser callers (websockets) at once
  int header_seconds = 10;  // for a request's headers, from its first byte (or the accept)
  std::vector<std::string> origins;  // page origins let in beside the page's own
};

// Parses the command line (without the program's name). On an error returns nothing and
// sets `why`.
std::optional<BridgeOptions> ParseBridgeOptions(const std::vector<std::string>& args,
                                                std::string& why);

// "PORT", "ADDRESS:PORT" or "[IPV6]:PORT", the address a literal (never a name).
std::optional<HostPort> ParseListenAddress(std::string_view text);

// A literal loopback address and port: 127.x.y.z:PORT (four decimal numbers) or [::1]:PORT.
// A host name never passes, since the name service could send it anywhere.
std::optional<HostPort> ParseLoopbackAddress(std::string_view text);

// An origin as a browser sends it ("https://host:port"), reduced to a comparable form:
// lower-case scheme and host, the port always given. Nothing for "null" or anything that is
// not http or https.
struct Origin {
  std::string scheme;
  std::string host;
  std::uint16_t port = 0;
  bool operator==(const Origin&) const = default;
};
std::optional<Origin> ParseOrigin(std::string_view text);

// Whether a websocket whose request came with `origin` and `host` headers may open: the
// page's own origin (the host and port the browser called, as the Host header names them,
// whichever the scheme: a proxy in front may have done TLS), or one of `allowed`. A request
// without an Origin is refused: browsers always send one.
bool OriginAllowed(std::string_view origin, std::string_view host,
                   const std::vector<std::string>& allowed);

// The address of `addr` as text ("203.0.113.7", "2001:db8::1"); an IPv4 address mapped into
// IPv6 is given as IPv4.
std::string AddressText(const sockaddr_storage& addr);

// The PROXY protocol (version 1) line that tells the door the browser's address `peer` and
// the address it called, `local`: "PROXY TCP4 SRC DST SPORT DPORT\r\n", or TCP6.
std::string ProxyLine(const sockaddr_storage& peer, const sockaddr_storage& local);

}  // namespace morvek::web
