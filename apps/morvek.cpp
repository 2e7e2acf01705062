// morvek: the door game. With no argument a BBS caller is on standard input and output;
// "/L" and "RESET" are the sysop's own runs on the local screen.
//
// Flags before those say how the caller's connection speaks, for a door that no BBS stands
// in front of (socat, inetd, a web page's bridge); a BBS starts the door without any:
//   --telnet   the caller is a telnet client on a raw connection
//   --utf8     the caller's terminal speaks UTF-8 instead of CP437
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/node_monitor.h"
#include "platform/net_address.h"
#include "platform/real_platform.h"
#include "session/game.h"

namespace {

// True when no argument but the host's options (`--login FILE`, `--door-settings FILE`) is
// given: the run of a caller, not of the sysop.
bool CallerRun(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--login" && args[i] != "--door-settings") return false;
    ++i;
  }
  return true;
}

std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

int main(int argc, char** argv) {
  morvek::RealPlatformOptions options;
  // The leading flags the program knows, each switching one option on; the arguments after
  // them are the game's own.
  struct Known {
    std::string_view name;
    bool* option;
  };
  const Known known[] = {
      {"--telnet", &options.wire.telnet},
      {"--utf8", &options.wire.utf8},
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
  if (options.caller_on_stdio && options.caller_address.empty()) {
    options.caller_address =
        morvek::ConnectionAddress(0, Environment("SOCAT_PEERADDR"), Environment("SSH_CONNECTION"));
  }
  options.sysop_is_caller = !args.empty() && (args[0] == "/L" || args[0] == "/l");
  morvek::RealPlatform platform(options);
  morvek::OfferNodeMonitor(platform);
  return morvek::RunMorvek(args, platform);
}
