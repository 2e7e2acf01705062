// Callers' network addresses: their canonical text, the address a connection on standard
// input comes from, and networks written as an address and a prefix length.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvek {

// The canonical text of an IPv4 or IPv6 address ("203.0.113.5", "2001:db8::1"): an
// IPv4-mapped IPv6 address is its IPv4 address, square brackets and an IPv6 zone
// ("%eth0") are dropped. "" when `text` is not an address.
std::string CanonicalAddress(std::string_view text);

// The address a caller on descriptor `fd` (standard input) comes from, as the host shows
// it: the peer of an IPv4 or IPv6 socket (a systemd socket, inetd); for a local socket
// (socat's EXEC) the address socat hands on in `socat_peer` (its SOCAT_PEERADDR); else the
// first field of `ssh_connection` (sshd's SSH_CONNECTION). Canonical, or "" when none of
// them names one.
std::string ConnectionAddress(int fd, std::string_view socat_peer, std::string_view ssh_connection);

// True when canonical address `address` is one of this machine's own: a loopback address
// (127.0.0.0/8, ::1) or an address of one of its network interfaces. A connection from there
// was opened on this machine, by any of its programs (sshd forwarding a tunnel among them).
// When its interfaces cannot be listed, true for any address.
bool IsThisMachinesAddress(std::string_view address);

// An address and the number of leading bits that must match ("10.0.0.0/8",
// "2001:db8::/32"; an address alone is the network of that one address).
struct Network {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};
  int prefix = 0;

  // True when canonical address `address` lies in the network.
  bool Contains(std::string_view address) const;
};

// The network `text` names; an IPv4-mapped IPv6 network of 96 bits or more is the IPv4
// network it maps. nullopt when `text` is not one.
std::optional<Network> ParseNetwork(std::string_view text);

}  // namespace morvek
