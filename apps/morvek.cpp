// morvek: the door game. With no argument a BBS caller is on standard input and output;
// "/L" and "RESET" are the sysop's own runs on the local screen.
//
// Flags before those say how the caller's connection speaks, for a door that no BBS stands
// in front of (socat, inetd, a web page's bridge); a BBS starts the door without any:
//   --telnet   the caller is a telnet client on a raw connection
//   --utf8     the caller's terminal speaks UTF-8 instead of CP437
//   --proxy    the connection is a bridge's on loopback (the web page's), which first hands
//              over the caller's address in a PROXY line; a connection without one is refused
//   --rlogin   the connection is a linking BBS's rlogin client (a door server): its handshake
//              names the caller, and the call is an 8-bit stream after it
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/node_monitor.h"
#include "platform/net_address.h"
#include "platform/proxy_preamble.h"
#include "platform/real_platform.h"
#include "platform/rlogin_handshake.h"
#include "session/game.h"

namespace {

// True when no argument but the host's options (`--login FILE`, `--door-settings FILE`,
// `--bbses FILE`, `--link TAG`, `--trust-local-links`) is given: the run of a caller, not of
// the sysop.
bool CallerRun(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--trust-local-links") continue;
    if (args[i] != "--login" && args[i] != "--door-settings" && args[i] != "--bbses" &&
        args[i] != "--link") {
      return false;
    }
    ++i;
  }
  return true;
}

// How long the bridge may take to hand over the caller's address: it sends it as soon as it
// has connected, before the door has even started.
constexpr int kProxyLineTimeoutMs = 3000;

std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

int main(int argc, char** argv) {
  morvek::RealPlatformOptions options;
  bool proxy = false;
  // The leading flags the program knows, each switching one option on; the arguments after
  // them are the game's own.
  struct Known {
    std::string_view name;
    bool* option;
  };
  const Known known[] = {
      {"--telnet", &options.wire.telnet},
      {"--utf8", &options.wire.utf8},
      {"--proxy", &proxy},
      {"--rlogin", &options.wire.rlogin},
  };
  std::vector<std::string> args(argv + 1, argv + argc);
  std::size_t taken = 0;
  for (; taken < args.size(); ++taken) {
    bool matched = false;
    for (const Known& flag : known) {
      if (args[taken] == flag.name) {
        *flag.option = true;
        matched = true;
      }
    }
    if (!matched) break;
  }
  args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(taken));
  options.caller_on_stdio = CallerRun(args);
  options.sysop_is_caller = !args.empty() && (args[0] == "/L" || args[0] == "/l");
  if (proxy) {
    // The bridge's word is the only one: its own loopback address says nothing of the caller.
    std::string why;
    const auto address = morvek::ReadProxyPreamble(0, kProxyLineTimeoutMs, why);
    if (!address) {
      std::fprintf(stderr, "morvek: connection refused: %s\r\n", why.c_str());
      return 1;
    }
    options.caller_address = *address;
  } else if (options.caller_on_stdio) {
    options.caller_address =
        morvek::ConnectionAddress(0, Environment("SOCAT_PEERADDR"), Environment("SSH_CONNECTION"));
  }
  if (options.wire.rlogin && options.caller_on_stdio) {
    // Read before anything is sent: the client's first bytes are the handshake, and its
    // answer comes first. Whether the game takes the caller it names is the session's say.
    std::signal(SIGPIPE, SIG_IGN);
    std::string why;
    options.rlogin_caller = morvek::ReadRloginHandshake(0, 1, why);
    if (!options.rlogin_caller) {
      std::fprintf(
          stderr, "morvek: rlogin connection from %s refused: %s\r\n",
          options.caller_address.empty() ? "an unknown address" : options.caller_address.c_str(),
          why.c_str());
      return 1;
    }
  }
  morvek::RealPlatform platform(options);
  // For the sysop's log (the journal of morvek-web-door@.service).
  if (proxy) {
    const std::string address = platform.CallerAddress();
    platform.console().Notice("A caller at " + (address.empty() ? "an unknown address" : address));
  }
  morvek::OfferNodeMonitor(platform);
  return morvek::RunMorvek(args, platform);
}
