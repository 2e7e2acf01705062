/*
 * Reduces addresses from text, sockets and the interface list to one internal form, then compares
 * or prints that form. An IPv4 address written as IPv6 (::ffff:a.b.c.d) is folded to plain IPv4 on
 * the way in, so both spellings of a caller compare equal and print alike. Text that does not
 * parse gives an empty string, nullopt or false, and names are not looked up.
 */
#include "platform/net_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace morvek {
namespace {

// For IPv4 the twelve bytes after the address stay zero, so two addresses can be compared over the
// whole array.
struct Address {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};  // IPv4 in the first four
};

bool IsMappedV4(const std::array<std::uint8_t, 16>& b) {
  return std::all_of(b.begin(), b.begin() + 10, [](std::uint8_t x) { return x == 0; }) &&
         b[10] == 0xff && b[11] == 0xff;
}

Address FromV6(const std::array<std::uint8_t, 16>& b) {
  Address a;
  if (IsMappedV4(b)) {
    std::copy(b.begin() + 12, b.end(), a.bytes.begin());
  } else {
    a.v6 = true;
    a.bytes = b;
  }
  return a;
}

// Takes "[::1]" as well as "::1" and drops a zone such as "%eth0", so link-local addresses that
// differ just in their zone become equal. The copy into a string is needed because inet_pton reads
// up to a terminating null.
std::optional<Address> ParseAddress(std::string_view text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  const std::size_t zone = text.find('%');
  if (zone != std::string_view::npos) text = text.substr(0, zone);
  if (text.empty() || text.size() > INET6_ADDRSTRLEN) return std::nullopt;
  const std::string z(text);
  Address a;
  if (inet_pton(AF_INET, z.c_str(), a.bytes.data()) == 1) return a;
  std::array<std::uint8_t, 16> b{};
  if (inet_pton(AF_INET6, z.c_str(), b.data()) == 1) return FromV6(b);
  return std::nullopt;
}

std::string AddressText(const Address& a) {
  char out[INET6_ADDRSTRLEN] = {};
  inet_ntop(a.v6 ? AF_INET6 : AF_INET, a.bytes.data(), out, sizeof out);
  return out;
}

// The peer of an IPv4 or IPv6 socket on `fd`; "" for any other descriptor. `local` is set
// when it is a socket of the local (Unix) family.
std::string SocketPeer(int fd, bool& local) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  local = false;
  // The socket's own name gives the family even where there is no peer address to ask for. A
  // descriptor that is no socket fails here, with `local` still false.
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return {};
  if (peer.ss_family == AF_UNIX) local = true;
  if (peer.ss_family != AF_INET && peer.ss_family != AF_INET6) return {};
  // getsockname has overwritten `length` with the size it used, so the full buffer size is set
  // again for the next call.
  length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return {};
  if (peer.ss_family == AF_INET) {
    Address a;
    std::memcpy(a.bytes.data(), &reinterpret_cast<const sockaddr_in&>(peer).sin_addr, 4);
    return AddressText(a);
  }
  std::array<std::uint8_t, 16> b{};
  std::memcpy(b.data(), &reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr, 16);
  return AddressText(FromV6(b));
}

}  // namespace

std::string CanonicalAddress(std::string_view text) {
  const std::optional<Address> a = ParseAddress(text);
  return a ? AddressText(*a) : std::string();
}

std::string ConnectionAddress(int fd, std::string_view socat_peer, std::string_view ssh_connection) {
  bool local = false;
  const std::string peer = SocketPeer(fd, local);
  if (!peer.empty()) return peer;
  if (local && !socat_peer.empty()) return CanonicalAddress(socat_peer);
  return CanonicalAddress(ssh_connection.substr(0, ssh_connection.find(' ')));
}

bool IsThisMachinesAddress(std::string_view address) {
  const std::optional<Address> a = ParseAddress(address);
  if (!a) return false;
  constexpr std::array<std::uint8_t, 16> kV6Loopback = {0, 0, 0, 0, 0, 0, 0, 0,
                                                        0, 0, 0, 0, 0, 0, 0, 1};
  if (a->v6 ? a->bytes == kV6Loopback : a->bytes[0] == 127) return true;
  ifaddrs* interfaces = nullptr;
  // A machine that cannot list its own addresses cannot tell them from another's.
  if (getifaddrs(&interfaces) != 0) return true;
  bool own = false;
  for (const ifaddrs* i = interfaces; i != nullptr && !own; i = i->ifa_next) {
    // getifaddrs lists interfaces without an address with a null pointer here.
    if (i->ifa_addr == nullptr) continue;
    Address mine;
    if (i->ifa_addr->sa_family == AF_INET) {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
      std::memcpy(mine.bytes.data(), &v4->sin_addr, 4);
    } else if (i->ifa_addr->sa_family == AF_INET6) {
      const auto* v6 = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr);
      std::array<std::uint8_t, 16> b{};
      std::memcpy(b.data(), &v6->sin6_addr, 16);
      mine = FromV6(b);
    } else {
      continue;
    }
    own = mine.v6 == a->v6 && mine.bytes == a->bytes;
  }
  freeifaddrs(interfaces);
  return own;
}

bool Network::Contains(std::string_view address) const {
  const std::optional<Address> a = ParseAddress(address);
  if (!a || a->v6 != v6) return false;
  const int whole = prefix / 8;
  if (!std::equal(bytes.begin(), bytes.begin() + whole, a->bytes.begin())) return false;
  const int rest = prefix % 8;
  if (rest == 0) return true;
  const std::uint8_t mask = static_cast<std::uint8_t>(0xff << (8 - rest));
  return (bytes[whole] & mask) == (a->bytes[whole] & mask);
}

std::optional<Network> ParseNetwork(std::string_view text) {
  const std::size_t slash = text.find('/');
  const std::string_view address_text = text.substr(0, slash);
  // A mapped address is taken as IPv4 by ParseAddress; its prefix counts the 96 bits before.
  const bool mapped_form = address_text.find(':') != std::string_view::npos;
  const std::optional<Address> a = ParseAddress(address_text);
  // ParseAddress would silently drop a zone, so a network written with one is refused here.
  if (!a || address_text.find('%') != std::string_view::npos) return std::nullopt;
  Network n;
  n.v6 = a->v6;
  n.bytes = a->bytes;
  const int width = mapped_form ? 128 : 32;
  n.prefix = width;
  if (slash != std::string_view::npos) {
    const std::string_view digits = text.substr(slash + 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n.prefix);
    // The end check refuses trailing characters as in "24x", and the range check refuses "-1",
    // which from_chars reads as a number.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        n.prefix < 0 || n.prefix > width) {
      return std::nullopt;
    }
  }
  if (mapped_form && !n.v6) {
    if (n.prefix < 96) return std::nullopt;
    n.prefix -= 96;
  }
  return n;
}

}  // namespace morvek
