/*
 * Joins browsers to the door on one libwebsockets event loop, which RunBridge services until
 * g_stop is set. CallerCallback keeps a Conn for an accepted connection until
 * LWS_CALLBACK_WSI_DESTROY, and StartCall opens the matching door connection, whose opaque pointer
 * leads DoorCallback back to the same Conn. What one side receives is appended to to_door or
 * to_browser and goes out in the other side's writable callback, with reading paused at
 * kHighWater. The two connections end separately, so the pointers between them must be cleared
 * before a Conn is freed.
 */
#include "bridge.h"

#include <libwebsockets.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

namespace morvek::web {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t kChunk = 4096;          // bytes a write takes at most
constexpr char kCallerProtocol[] = "binary";  // what the page asks for
constexpr char kDoorProtocol[] = "morvek-door";

// One accepted connection: the page's files over HTTP, or a caller's websocket and, for
// him, the connection to the door.
struct Conn {
  lws* wsi = nullptr;
  std::string peer;  // the browser's address
  SteadyClock::time_point request_start;
  bool headers_done = false;
  bool websocket = false;
  bool caller = false;  // counted among the callers
  lws* door = nullptr;
  bool door_connected = false;
  int close_code = 0;  // the websocket closes with this once to_browser is out
  std::string close_text;
  std::string to_browser;  // from the door
  std::string to_door;     // the PROXY line, then the caller's keys
  // Set while reading from the door is off. It goes off at 16384 waiting bytes and on again at
  // 8192, so from exactly 16384 the second 4096-byte write resumes it.
  bool door_paused = false;
  bool browser_paused = false;
};

struct Bridge {
  BridgeOptions options;
  lws_context* context = nullptr;
  std::unordered_set<Conn*> conns;
  // Equals the number of entries in conns with `caller` set, so conns.size() - callers is the
  // count held against pending_limit.
  int callers = 0;
  // Connections that are not (yet) a caller's: page files, requests being read.
  int pending_limit = 0;
  lws_sorted_usec_list_t sweep{};
};

// The callbacks reach the bridge through this. It must be set before the context is created and
// stay set until it is destroyed, because CallerCallback dereferences it on entry.
Bridge* g_bridge = nullptr;
volatile std::sig_atomic_t g_stop = 0;

void Log(const std::string& line) { std::fprintf(stderr, "morvek-web: %s\n", line.c_str()); }

void OnStopSignal(int) { g_stop = 1; }

std::string Header(lws* wsi, lws_token_indexes token) {
  const int length = lws_hdr_total_length(wsi, token);
  // A missing header and one over 1024 bytes both read as empty, which for Origin means the
  // websocket is refused.
  if (length <= 0 || length > 1024) return "";
  // One byte more than the value, for the terminator lws_hdr_copy writes; the resize below takes
  // it off again.
  std::string value(static_cast<std::size_t>(length) + 1, '\0');
  if (lws_hdr_copy(wsi, value.data(), length + 1, token) < 0) return "";
  value.resize(static_cast<std::size_t>(length));
  return value;
}

bool SocketAddresses(lws* wsi, sockaddr_storage& peer, sockaddr_storage& local) {
  const int fd = lws_get_socket_fd(wsi);
  socklen_t peer_length = sizeof peer, local_length = sizeof local;
  std::memset(&peer, 0, sizeof peer);
  std::memset(&local, 0, sizeof local);
  return fd >= 0 && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) == 0 &&
         getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) == 0;
}

// Asks lws to close the connection from its event loop instead of inside this call, so it can be
// used on another connection from within a callback, or while conns is being walked.
void CloseSoon(lws* wsi) { lws_set_timeout(wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_ASYNC); }

// Ends the caller's websocket with `code` once what the door sent has gone out.
void EndCall(Conn& c, int code, const std::string& text) {
  // The first reason given stands; a later call just asks for another writable callback.
  if (c.close_code == 0) {
    c.close_code = code;
    c.close_text = text;
  }
  lws_callback_on_writable(c.wsi);
}

// Lets go of the door: its connection closes, which the door takes as a lost carrier.
void DropDoor(Conn& c) {
  if (c.door == nullptr) return;
  // Cleared before the close, so that the door's later callbacks find no Conn; by then it may have
  // been deleted.
  lws_set_opaque_user_data(c.door, nullptr);
  CloseSoon(c.door);
  c.door = nullptr;
}

// Closes connections whose request's headers are overdue, and looks again shortly.
void Sweep(lws_sorted_usec_list_t*) {
  Bridge& b = *g_bridge;
  const auto now = SteadyClock::now();
  const auto limit = std::chrono::seconds(b.options.header_seconds);
  for (Conn* c : b.conns) {
    if (!c->headers_done && now - c->request_start >= limit) {
      // Marks the connection as dealt with, so that the next pass, 200 ms on, does not time it out
      // again.
      c->headers_done = true;  // once
      CloseSoon(c->wsi);
    }
  }
  // An lws timer fires once, so each pass has to schedule the next.
  lws_sul_schedule(b.context, 0, &b.sweep, Sweep, 200 * LWS_US_PER_MS);
}

void StartCall(Bridge& b, Conn& c) {
  sockaddr_storage peer{}, local{};
  // Queued before the door connection exists and before a key can arrive, so the PROXY line is
  // first in to_door.
  c.to_door = SocketAddresses(c.wsi, peer, local) ? ProxyLine(peer, local) : "PROXY UNKNOWN\r\n";
  lws_client_connect_info ci{};
  ci.context = b.context;
  ci.vhost = lws_get_vhost(c.wsi);
  ci.address = b.options.door.host.c_str();
  ci.port = b.options.door.port;
  ci.host = ci.address;
  ci.origin = ci.address;
  ci.path = "";
  // Makes lws open a plain TCP connection with no HTTP request; local_protocol_name below binds it
  // to DoorCallback.
  ci.method = "RAW";
  ci.protocol = kDoorProtocol;
  ci.local_protocol_name = kDoorProtocol;
  ci.opaque_user_data = &c;
  // lws stores the new connection here early, so c.door is already set if a callback runs before
  // the connect call returns.
  ci.pwsi = &c.door;
  // A failure inside the call may already have reached LWS_CALLBACK_CLIENT_CONNECTION_ERROR, which
  // logs it and sets close_code; the test keeps it from being reported twice.
  if (lws_client_connect_via_info(&ci) == nullptr && c.close_code == 0) {
    c.door = nullptr;
    Log(c.peer + ": the door at " + b.options.door.host + ":" +
        std::to_string(b.options.door.port) + " could not be reached");
    EndCall(c, kCloseNoDoor, "the game could not be reached");
  }
}

int CallerCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len) {
  Bridge& b = *g_bridge;
  Conn* c = static_cast<Conn*>(lws_get_opaque_user_data(wsi));
  switch (reason) {
    case LWS_CALLBACK_FILTER_NETWORK_CONNECTION:
      // Past the limit the connection is closed before anything is read from it.
      return static_cast<int>(b.conns.size()) - b.callers >= b.pending_limit ? 1 : 0;

    case LWS_CALLBACK_SERVER_NEW_CLIENT_INSTANTIATED: {
      auto* conn = new Conn;
      conn->wsi = wsi;
      conn->request_start = SteadyClock::now();
      sockaddr_storage peer{}, local{};
      conn->peer = SocketAddresses(wsi, peer, local) ? AddressText(peer) : "?";
      lws_set_opaque_user_data(wsi, conn);
      b.conns.insert(conn);
      return 0;
    }

    case LWS_CALLBACK_WSI_DESTROY:
      // This is where a Conn is freed. The caller count falls in the same step as the set shrinks,
      // which keeps the pending count right, and the door is dropped first because it still points
      // here.
      if (c != nullptr && b.conns.erase(c) > 0) {
        if (c->caller) --b.callers;
        DropDoor(*c);
        lws_set_opaque_user_data(wsi, nullptr);
        delete c;
      }
      return 0;

    case LWS_CALLBACK_FILTER_HTTP_CONNECTION:
      if (c != nullptr) c->headers_done = true;
      break;

    case LWS_CALLBACK_HTTP_FILE_COMPLETION:
    case LWS_CALLBACK_HTTP_DROP_PROTOCOL:
      // The next request on a kept-alive connection has its own deadline.
      if (c != nullptr && !c->websocket) {
        c->headers_done = false;
        c->request_start = SteadyClock::now();
      }
      break;

    case LWS_CALLBACK_HTTP_CONFIRM_UPGRADE: {
      if (c == nullptr) return -1;
      c->headers_done = true;
      // For this reason `in` names the protocol asked for in the upgrade; anything but a websocket
      // is hung up on.
      if (in == nullptr || std::strcmp(static_cast<const char*>(in), "websocket") != 0) return -1;
      const std::string origin = Header(wsi, WSI_TOKEN_ORIGIN);
      if (!OriginAllowed(origin, Header(wsi, WSI_TOKEN_HOST), b.options.origins)) {
        Log(c->peer + ": refused, a websocket from a page of " +
            (origin.empty() ? std::string("no origin") : origin));
        lws_return_http_status(wsi, HTTP_STATUS_FORBIDDEN, nullptr);
        // Tells lws that the response has been sent here, where -1 would simply hang up.
        return 1;
      }
      // From here the file completion cases above no longer start a new header deadline for this
      // connection.
      c->websocket = true;
      return 0;
    }

    case LWS_CALLBACK_ESTABLISHED: {
      if (c == nullptr) return -1;
      // Checked after the upgrade because a page can read a websocket close code but not a refused
      // handshake. With 16 connections allowed, the 17th caller finds callers at 16 and gets
      // kCloseFull; its `caller` stays false, so it is not counted.
      if (b.callers >= b.options.connections) {
        Log(c->peer + ": turned away, " + std::to_string(b.callers) + " callers are connected");
        static const char kText[] = "every line is in use";
        lws_close_reason(wsi, static_cast<lws_close_status>(kCloseFull),
                         reinterpret_cast<unsigned char*>(const_cast<char*>(kText)),
                         sizeof kText - 1);
        return -1;
      }
      c->caller = true;
      ++b.callers;
      Log(c->peer + ": a caller (" + std::to_string(b.callers) + " connected)");
      StartCall(b, *c);
      return 0;
    }

    case LWS_CALLBACK_RECEIVE:
      if (c == nullptr || !c->caller) return -1;
      c->to_door.append(static_cast<const char*>(in), len);
      // Keys typed before the door answers pile up here too, and the browser is no longer read
      // once kHighWater is reached.
      if (c->to_door.size() >= kHighWater && !c->browser_paused) {
        c->browser_paused = true;
        lws_rx_flow_control(wsi, 0);
      }
      // Before the door is connected nothing is asked for; LWS_CALLBACK_RAW_CONNECTED then
      // requests the first write.
      if (c->door != nullptr && c->door_connected) lws_callback_on_writable(c->door);
      return 0;

    case LWS_CALLBACK_SERVER_WRITEABLE: {
      if (c == nullptr) return -1;
      if (!c->to_browser.empty()) {
        const std::size_t n = std::min(c->to_browser.size(), kChunk);
        // lws_write puts the frame header into the LWS_PRE bytes in front of the payload, so that
        // room must be there.
        unsigned char buffer[LWS_PRE + kChunk];
        std::memcpy(buffer + LWS_PRE, c->to_browser.data(), n);
        // What the socket does not take now lws keeps, and asks for no more until it is out.
        if (lws_write(wsi, buffer + LWS_PRE, n, LWS_WRITE_BINARY) < static_cast<int>(n)) return -1;
        c->to_browser.erase(0, n);
        if (c->door_paused && c->to_browser.size() <= kHighWater / 2 && c->door != nullptr) {
          c->door_paused = false;
          lws_rx_flow_control(c->door, 1);
        }
        // One write is made per writable callback, so the rest has to be asked for: 10000 bytes go
        // out as 4096, 4096 and 1808. A pending close needs one more callback after the last of
        // them.
        if (!c->to_browser.empty() || c->close_code != 0) lws_callback_on_writable(wsi);
        return 0;
      }
      // Reached only with to_browser empty, so the door's last output goes out before the close
      // frame.
      if (c->close_code != 0) {
        lws_close_reason(wsi, static_cast<lws_close_status>(c->close_code),
                         reinterpret_cast<unsigned char*>(c->close_text.data()),
                         c->close_text.size());
        return -1;
      }
      return 0;
    }

    case LWS_CALLBACK_CLOSED:
      if (c != nullptr && c->caller) {
        Log(c->peer + ": the call ended");
        // The Conn itself lives on until LWS_CALLBACK_WSI_DESTROY, whose own DropDoor then finds
        // nothing left to do.
        DropDoor(*c);
      }
      return 0;

    default:
      break;
  }
  // Reasons not settled above get the default HTTP handling of lws.
  return lws_callback_http_dummy(wsi, reason, user, in, len);
}

int DoorCallback(lws* wsi, lws_callback_reasons reason, void*, void* in, std::size_t len) {
  Conn* c = static_cast<Conn*>(lws_get_opaque_user_data(wsi));
  switch (reason) {
    case LWS_CALLBACK_RAW_CONNECTED:
      if (c == nullptr) return -1;
      c->door_connected = true;
      lws_callback_on_writable(wsi);
      return 0;

    case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
      if (c != nullptr) {
        // The failed connection must not be used again, so the pointer goes before EndCall asks
        // the browser side to write and close.
        c->door = nullptr;
        Log(c->peer + ": the door at " + g_bridge->options.door.host + ":" +
            std::to_string(g_bridge->options.door.port) + " could not be reached" +
            (in != nullptr ? std::string(" (") + static_cast<const char*>(in) + ")" : ""));
        EndCall(*c, kCloseNoDoor, "the game could not be reached");
        lws_set_opaque_user_data(wsi, nullptr);
      }
      return 0;

    case LWS_CALLBACK_RAW_RX:
      if (c == nullptr) return -1;
      // Appended even past kHighWater: the pause stops further reading, but bytes already received
      // are kept.
      c->to_browser.append(static_cast<const char*>(in), len);
      if (c->to_browser.size() >= kHighWater && !c->door_paused) {
        c->door_paused = true;
        lws_rx_flow_control(wsi, 0);
      }
      lws_callback_on_writable(c->wsi);
      return 0;

    case LWS_CALLBACK_RAW_WRITEABLE: {
      if (c == nullptr) return -1;
      if (c->to_door.empty()) return 0;
      const std::size_t n = std::min(c->to_door.size(), kChunk);
      unsigned char buffer[LWS_PRE + kChunk];
      std::memcpy(buffer + LWS_PRE, c->to_door.data(), n);
      if (lws_write(wsi, buffer + LWS_PRE, n, LWS_WRITE_RAW) < static_cast<int>(n)) return -1;
      c->to_door.erase(0, n);
      // The reverse of the pause in LWS_CALLBACK_RECEIVE: the browser is read again once at most
      // 8192 bytes wait for the door.
      if (c->browser_paused && c->to_door.size() <= kHighWater / 2) {
        c->browser_paused = false;
        lws_rx_flow_control(c->wsi, 1);
      }
      if (!c->to_door.empty()) lws_callback_on_writable(wsi);
      return 0;
    }

    case LWS_CALLBACK_RAW_CLOSE:
      // No Conn here means the browser's side let go first through DropDoor, and there is no one
      // left to tell.
      if (c != nullptr) {
        c->door = nullptr;
        lws_set_opaque_user_data(wsi, nullptr);
        EndCall(*c, kCloseCallEnded, "the call has ended");
      }
      return 0;

    default:
      return 0;
  }
}

}  // namespace

int RunBridge(const BridgeOptions& options) {
  Bridge b;
  b.options = options;
  // Four times the callers, but at least 64: 16 connections give 64, 100 give 400.
  b.pending_limit = std::max(64, 4 * options.connections);
  g_bridge = &b;

  // Writing to a socket the other end has closed then returns an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction stop{};
  stop.sa_handler = OnStopSignal;
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);

  lws_set_log_level(LLL_ERR, [](int, const char* line) {
    std::fprintf(stderr, "morvek-web: libwebsockets: %s", line);
  });

  static const lws_protocols kProtocols[] = {
      {"http", CallerCallback, 0, 0, 0, nullptr, 0},
      {kCallerProtocol, CallerCallback, 0, kChunk, 0, nullptr, 0},
      {kDoorProtocol, DoorCallback, 0, kChunk, 0, nullptr, 0},
      {nullptr, nullptr, 0, 0, 0, nullptr, 0},
  };
  // A page that is still there answers a ping within the minute; one that is gone is let go.
  static const lws_retry_bo_t kIdle = {nullptr, 0, 0, 30, 90, 0};

  // lws keeps pointers to the mount and its strings, so they have to outlive the context; it is
  // destroyed before this function returns.
  lws_http_mount mount{};
  mount.mountpoint = "/";
  mount.mountpoint_len = 1;
  mount.origin = options.web_dir.c_str();
  mount.def = "index.html";
  mount.origin_protocol = LWSMPRO_FILE;

  lws_context_creation_info info{};
  info.port = options.listen.port;
  info.iface = options.listen.host.empty() ? nullptr : options.listen.host.c_str();
  info.protocols = kProtocols;
  info.mounts = &mount;
  info.gid = -1;
  info.uid = -1;
  info.alpn = "http/1.1";
  info.keepalive_timeout = 5;
  info.timeout_secs = static_cast<unsigned int>(options.header_seconds);
  // Pings after 30 seconds without a sign of life and hangs up after 90.
  info.retry_and_idle_policy = &kIdle;
  info.options = LWS_SERVER_OPTION_FAIL_UPON_UNABLE_TO_BIND;
  if (!options.cert.empty()) {
    info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    info.ssl_cert_filepath = options.cert.c_str();
    info.ssl_private_key_filepath = options.key.c_str();
  }
  b.context = lws_create_context(&info);
  if (b.context == nullptr) {
    Log("cannot listen on " + (options.listen.host.empty() ? "every address" : options.listen.host) +
        " port " + std::to_string(options.listen.port) +
        (options.cert.empty() ? "" : " (or read the certificate and key)"));
    g_bridge = nullptr;
    return 1;
  }
  lws_vhost* vhost = lws_get_vhost_by_name(b.context, "default");
  // With --listen on port 0 the system picks the port, so the log line takes the one really bound.
  const int port = vhost != nullptr ? lws_get_vhost_listen_port(vhost) : options.listen.port;
  const std::string host = options.listen.host.empty()     ? "*"
                           : options.listen.host.find(':') != std::string::npos
                               ? "[" + options.listen.host + "]"
                               : options.listen.host;
  Log("listening on " + host + ":" + std::to_string(port) +
      (options.cert.empty() ? " (http)" : " (https)") + ", the door at " + options.door.host +
      ":" + std::to_string(options.door.port));
  lws_sul_schedule(b.context, 0, &b.sweep, Sweep, 200 * LWS_US_PER_MS);

  while (!g_stop) {
    if (lws_service(b.context, 0) < 0) break;
  }
  // The timer lives inside b and is taken off the lws list before the context goes.
  lws_sul_cancel(&b.sweep);
  lws_context_destroy(b.context);
  // Cleared only now, since destroying the context closes the remaining connections and their
  // callbacks still use the bridge.
  g_bridge = nullptr;
  return 0;
}

}  // namespace morvek::web
