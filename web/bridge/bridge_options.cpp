/*
 * Turns the command line into BridgeOptions and settles, from text and socket addresses alone,
 * which addresses and origins are accepted. ParseBridgeOptions hands values to the small parsers,
 * which return nothing on bad input and leave the wording of the error to it. OriginAllowed puts
 * both sides of its comparison through ParseOrigin, so that case and default ports do not matter.
 * ProxyLine relies on AddressText and IsIpv4 treating an IPv4 address mapped into IPv6 alike.
 */
#include "bridge_options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace morvek::web {

namespace {

std::optional<int> Number(std::string_view text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  // from_chars would accept a minus sign, and "-0" would even pass a range starting at 0, so the
  // first character must be a digit.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return std::nullopt;
  const auto [at, error] = std::from_chars(text.data(), end, value);
  // Overflow shows up in `error`, and trailing characters as in "80x" leave `at` short of the end.
  if (error != std::errc() || at != end || value < low || value > high) return std::nullopt;
  return value;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// "HOST:PORT" or "[HOST]:PORT" split at its last colon; the host keeps no brackets.
std::optional<HostPort> SplitHostPort(std::string_view text) {
  // The last colon, because an IPv6 host has its own: "[::1]:2324" splits into "[::1]" and 2324.
  // An empty host, as in ":80", passes here and fails the callers' literal checks.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  const auto port = Number(text.substr(colon + 1), 0, 65535);
  if (!port) return std::nullopt;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    // Brackets are for IPv6 only, so a bracketed host without a colon is refused.
    if (host.find(':') == std::string_view::npos) return std::nullopt;
  } else if (host.find(':') != std::string_view::npos) {
    return std::nullopt;  // an IPv6 address without its brackets
  }
  return HostPort{std::string(host), static_cast<std::uint16_t>(*port)};
}

bool IsIpv4Literal(const std::string& host) {
  // inet_pton takes only the four dotted decimal numbers (not "127.1" or hex, as inet_aton
  // would).
  in_addr addr{};
  return inet_pton(AF_INET, host.c_str(), &addr) == 1;
}

bool IsIpv6Literal(const std::string& host) {
  in6_addr addr{};
  return inet_pton(AF_INET6, host.c_str(), &addr) == 1;
}

}  // namespace

std::optional<HostPort> ParseListenAddress(std::string_view text) {
  // A bare number is tried first, as it has no colon to split at; the empty host then stands for
  // every address.
  if (const auto port = Number(text, 0, 65535)) {
    return HostPort{"", static_cast<std::uint16_t>(*port)};
  }
  auto hp = SplitHostPort(text);
  if (!hp || !(IsIpv4Literal(hp->host) || IsIpv6Literal(hp->host))) return std::nullopt;
  return hp;
}

std::optional<HostPort> ParseLoopbackAddress(std::string_view text) {
  auto hp = SplitHostPort(text);
  // Port 0 is fine for listening, but there is nothing to connect to on it.
  if (!hp || hp->port == 0) return std::nullopt;
  in_addr v4{};
  // The brackets are looked for in `text` because SplitHostPort has removed them from the host.
  // `text` is not empty here, since a colon was found in it.
  if (text.front() != '[' && inet_pton(AF_INET, hp->host.c_str(), &v4) == 1) {
    if ((ntohl(v4.s_addr) >> 24) == 127) return hp;
    return std::nullopt;
  }
  in6_addr v6{};
  if (text.front() == '[' && inet_pton(AF_INET6, hp->host.c_str(), &v6) == 1 &&
      IN6_IS_ADDR_LOOPBACK(&v6)) {
    // Longer spellings such as 0:0:0:0:0:0:0:1 are stored in the short form.
    hp->host = "::1";
    return hp;
  }
  return std::nullopt;
}

std::optional<Origin> ParseOrigin(std::string_view text) {
  const std::size_t sep = text.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  Origin origin;
  origin.scheme = Lower(text.substr(0, sep));
  std::uint16_t default_port = 0;
  if (origin.scheme == "http") {
    default_port = 80;
  } else if (origin.scheme == "https") {
    default_port = 443;
  } else {
    return std::nullopt;
  }
  std::string_view authority = text.substr(sep + 3);
  // One closing slash is forgiven; a second one, or a path, is caught by the next test.
  if (!authority.empty() && authority.back() == '/') authority.remove_suffix(1);
  if (authority.empty() || authority.find_first_of("/?#@ ") != std::string_view::npos) {
    return std::nullopt;
  }
  const bool bracketed = authority.front() == '[';
  const std::size_t colon = authority.rfind(':');
  const std::size_t close = authority.rfind(']');
  // In a bracketed host a colon starts a port only after the bracket. "[::1]" has its last colon
  // at 2 and the bracket at 4, so it gets the default port; in "[::1]:8443" the colon is at 5 and
  // the port is 8443.
  if (colon != std::string_view::npos && (!bracketed || (close != std::string_view::npos && colon > close))) {
    const auto port = Number(authority.substr(colon + 1), 1, 65535);
    if (!port) return std::nullopt;
    origin.port = static_cast<std::uint16_t>(*port);
    authority = authority.substr(0, colon);
  } else {
    origin.port = default_port;
  }
  if (authority.empty()) return std::nullopt;
  // An IPv6 host keeps its brackets here, unlike in HostPort; this does no harm to comparisons, as
  // both sides come from this function.
  origin.host = Lower(authority);
  return origin;
}

bool OriginAllowed(std::string_view origin_text, std::string_view host_text,
                   const std::vector<std::string>& allowed) {
  const auto origin = ParseOrigin(origin_text);
  if (!origin) return false;
  for (const std::string& entry : allowed) {
    // Scheme, host and port must all match. An entry that does not parse is an empty optional and
    // cannot equal `origin`, which is known to hold a value.
    if (ParseOrigin(entry) == origin) return true;
  }
  // The page's own: the Host header read as the authority of an origin of the same scheme,
  // so that a Host without a port has that scheme's port.
  const auto own = ParseOrigin(origin->scheme + "://" + std::string(host_text));
  return own && own->host == origin->host && own->port == origin->port;
}

std::string AddressText(const sockaddr_storage& addr) {
  // Stays empty for other address families, which ProxyLine takes as an unknown address.
  char text[INET6_ADDRSTRLEN] = "";
  if (addr.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&addr);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
  } else if (addr.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
      // A mapped address is 12 bytes of fixed prefix followed by the four IPv4 bytes.
      inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], text, sizeof text);
    } else {
      inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    }
  }
  return text;
}

namespace {

std::uint16_t PortOf(const sockaddr_storage& addr) {
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&addr)->sin_port);
  if (addr.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_port);
  }
  return 0;
}

bool IsIpv4(const sockaddr_storage& addr) {
  if (addr.ss_family == AF_INET) return true;
  // Browsers calling over IPv4 on an IPv6 socket appear as mapped addresses and have to count as
  // IPv4, to match the text AddressText gives.
  return addr.ss_family == AF_INET6 &&
         IN6_IS_ADDR_V4MAPPED(&reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_addr);
}

}  // namespace

std::string ProxyLine(const sockaddr_storage& peer, const sockaddr_storage& local) {
  const bool v4 = IsIpv4(peer);
  // The line names one family for both addresses, so a mixed pair, like an unreadable address, is
  // sent as unknown.
  if (AddressText(peer).empty() || AddressText(local).empty() || v4 != IsIpv4(local)) {
    return "PROXY UNKNOWN\r\n";
  }
  return std::string("PROXY ") + (v4 ? "TCP4 " : "TCP6 ") + AddressText(peer) + " " +
         AddressText(local) + " " + std::to_string(PortOf(peer)) + " " +
         std::to_string(PortOf(local)) + "\r\n";
}

std::optional<BridgeOptions> ParseBridgeOptions(const std::vector<std::string>& args,
                                                std::string& why) {
  BridgeOptions options;
  bool have_listen = false, have_web = false, have_door = false;
  // Arguments are read in pairs of flag and value. A repeated flag overwrites the earlier value,
  // except --origin, which adds to the list.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (i + 1 >= args.size()) {
      why = flag + " needs a value";
      return std::nullopt;
    }
    const std::string& value = args[++i];
    if (flag == "--listen") {
      const auto hp = ParseListenAddress(value);
      if (!hp) {
        why = "--listen takes PORT or ADDRESS:PORT (an address, not a name), not '" + value + "'";
        return std::nullopt;
      }
      options.listen = *hp;
      have_listen = true;
    } else if (flag == "--web") {
      options.web_dir = value;
      have_web = true;
    } else if (flag == "--door") {
      const auto hp = ParseLoopbackAddress(value);
      if (!hp) {
        why = "the door must be a loopback address and port (127.0.0.1:2324 or [::1]:2324), not '" +
              value + "'";
        return std::nullopt;
      }
      options.door = *hp;
      have_door = true;
    } else if (flag == "--cert") {
      options.cert = value;
    } else if (flag == "--key") {
      options.key = value;
    } else if (flag == "--connections") {
      const auto n = Number(value, 1, 10000);
      if (!n) {
        why = "--connections takes a number from 1 to 10000, not '" + value + "'";
        return std::nullopt;
      }
      options.connections = *n;
    } else if (flag == "--header-timeout") {
      const auto n = Number(value, 1, 3600);
      if (!n) {
        why = "--header-timeout takes seconds from 1 to 3600, not '" + value + "'";
        return std::nullopt;
      }
      options.header_seconds = *n;
    } else if (flag == "--origin") {
      // Parsed here just to reject bad input early; the text is stored as given and parsed again
      // by OriginAllowed.
      if (!ParseOrigin(value)) {
        why = "an origin is http://HOST[:PORT] or https://HOST[:PORT], not '" + value + "'";
        return std::nullopt;
      }
      options.origins.push_back(value);
    } else {
      why = "unknown option " + flag;
      return std::nullopt;
    }
  }
  // Checked after the loop so that the flags may come in any order.
  if (!have_listen || !have_web || !have_door) {
    why = "--listen, --web and --door are needed";
    return std::nullopt;
  }
  // Compares emptiness, so giving one without the other is an error, while an empty value counts
  // as not given.
  if (options.cert.empty() != options.key.empty()) {
    why = "--cert and --key go together";
    return std::nullopt;
  }
  return options;
}

}  // namespace morvek::web
