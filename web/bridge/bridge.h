// The browser bridge: serves the page's files and carries each page's websocket to a
// connection of its own to the door's loopback socket, with
//  - a limit on callers at once (the caller past it gets a websocket that closes at once
//    with kCloseFull, which the page explains), and on connections not yet a caller's;
//  - a deadline for each request's headers, from the accept or the end of the previous
//    request on the connection;
//  - the Origin check of OriginAllowed;
//  - back-pressure both ways: the door is read only while fewer than kHighWater bytes wait
//    for the browser, so a browser that stops reading stalls the door's writes, as a
//    caller who stops reading does; keys likewise;
//  - the browser's address handed to the door in a PROXY line before any key.
#pragma once

#include <cstddef>

#include "bridge_options.h"

namespace morvek::web {

// Close codes the page tells apart (the application range of the websocket protocol).
inline constexpr int kCloseFull = 4001;         // every line is taken
inline constexpr int kCloseNoDoor = 4002;       // the door could not be reached
inline constexpr int kCloseCallEnded = 4003;    // the door ended the call

// Bytes from the door held for one browser, at most (the door is no longer read from this
// many on, until the browser has taken half of them).
inline constexpr std::size_t kHighWater = 16 * 1024;

// Runs the bridge until SIGTERM or SIGINT. Writes "listening on ADDRESS:PORT" to standard
// error once it accepts connections. Returns the program's exit code.
int RunBridge(const BridgeOptions& options);

}  // namespace morvek::web
