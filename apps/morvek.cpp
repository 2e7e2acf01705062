// morvek: the door game. With no argument a BBS caller is on standard input and output;
// "/L" and "RESET" are the sysop's own runs on the local screen.
#include <string>
#include <vector>

#include "platform/real_platform.h"
#include "session/game.h"

namespace {

// True when no argument but the host's options (`--login FILE`) is given: the run of a
// caller, not of the sysop.
bool CallerRun(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--login") return false;
    ++i;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  morvek::RealPlatformOptions options;
  options.caller_on_stdio = CallerRun(args);
  options.offer_monitor = true;
  morvek::RealPlatform platform(options);
  return morvek::RunMorvek(args, platform);
}
