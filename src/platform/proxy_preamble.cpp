/*
 * Takes a caller's address from the single text line that a local bridge writes ahead of the
 * caller's own bytes. ReadProxyPreamble checks the peer, gathers bytes under one deadline and
 * passes the result to ParseProxyLine, which does no I/O and judges the line as a whole. An empty
 * string is a success without an address, while nullopt is a refusal, so a caller has to tell the
 * two apart.
 */
#include "platform/proxy_preamble.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace morvek {

namespace {

// Even an empty text yields one (empty) field, so f[0] exists for every line. Doubled or trailing
// spaces yield empty fields rather than being skipped. The views point into `text`, which must
// outlive them.
std::vector<std::string_view> SplitSpaces(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t space = text.find(' ', start);
    fields.push_back(text.substr(start, space == std::string_view::npos ? space : space - start));
    if (space == std::string_view::npos) return fields;
    start = space + 1;
  }
}

// A port as the protocol writes it: decimal, no leading zero.
bool IsPort(std::string_view text) {
  // Five digits at most keep the sum at 99999 or less, so it cannot overflow before the range
  // check. "0" passes, "080" does not.
  if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value <= 65535;
}

// The address in its usual form, or nothing when `text` is not one of `family`.
std::optional<std::string> Address(int family, std::string_view text) {
  // inet_pton needs a terminating NUL, which a view into the middle of the line lacks.
  const std::string copy(text);
  unsigned char bytes[sizeof(in6_addr)];
  char out[INET6_ADDRSTRLEN];
  if (inet_pton(family, copy.c_str(), bytes) != 1) return std::nullopt;
  if (inet_ntop(family, bytes, out, sizeof out) == nullptr) return std::nullopt;
  return std::string(out);
}

bool LoopbackPeer(int fd) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
  if (peer.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&peer);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  if (peer.ss_family == AF_INET6) {
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&a) || (IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127);
  }
  return false;
}

}  // namespace

std::optional<std::string> ParseProxyLine(std::string_view line) {
  // The length is tested before substr, since size() - 2 would wrap around on a shorter line.
  if (line.size() > kProxyLineMax || line.size() < 2 || line.substr(line.size() - 2) != "\r\n") {
    return std::nullopt;
  }
  line.remove_suffix(2);
  if (line.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
  const std::vector<std::string_view> f = SplitSpaces(line);
  if (f[0] != "PROXY" || f.size() < 2) return std::nullopt;
  if (f[1] == "UNKNOWN") return std::string();  // whatever follows is to be ignored
  int family = 0;
  if (f[1] == "TCP4") {
    family = AF_INET;
  } else if (f[1] == "TCP6") {
    family = AF_INET6;
  } else {
    return std::nullopt;
  }
  // The destination must be valid too, though only the source is returned.
  if (f.size() != 6 || !IsPort(f[4]) || !IsPort(f[5]) || !Address(family, f[3])) {
    return std::nullopt;
  }
  return Address(family, f[2]);
}

std::optional<std::string> ReadProxyPreamble(int fd, int timeout_ms, std::string& why) {
  if (!LoopbackPeer(fd)) {
    why = "the caller's address is taken only from a connection on a loopback address";
    return std::nullopt;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string line;
  while (line.size() < kProxyLineMax && !line.ends_with("\r\n")) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    pollfd p{fd, POLLIN, 0};
    // Once no whole millisecond is left, poll is skipped and the 0 counts as a timeout.
    const int ready = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      why = "no PROXY line within " + std::to_string(timeout_ms) + " ms";
      return std::nullopt;
    }
    char c = 0;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      why = "the connection ended before its PROXY line";
      return std::nullopt;
    }
    line.push_back(c);
    // Anything else than the line's start ends the wait at once.
    if (line.size() <= 6 && std::string_view("PROXY ").substr(0, line.size()) != line) break;
  }
  auto address = ParseProxyLine(line);
  if (!address) why = "the connection did not begin with a well-formed PROXY line";
  return address;
}

}  // namespace morvek
