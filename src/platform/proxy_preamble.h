// The address of a caller whom a bridge in front of the door carries (the web page's), handed
// over as the PROXY protocol's version 1 line before any byte of the caller's:
// "PROXY TCP4 SOURCE DESTINATION SPORT DPORT\r\n", or TCP6, or "PROXY UNKNOWN...\r\n", at
// most 107 bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvek {

inline constexpr std::size_t kProxyLineMax = 107;  // CR LF included

// The source address of a complete line (CR LF included), in the usual text form; empty for
// UNKNOWN. Nothing when the line is not well formed.
std::optional<std::string> ParseProxyLine(std::string_view line);

// Reads the line from socket `fd`, a byte at a time so that nothing after it is taken, within
// `timeout_ms`. Only a peer on a loopback address may hand an address over. Nothing, with
// `why` set, when the peer is elsewhere or the line is missing, malformed or too slow.
std::optional<std::string> ReadProxyPreamble(int fd, int timeout_ms, std::string& why);

}  // namespace morvek
