// morvek: the door game. With no argument a BBS caller is on standard input and output;
// "/L" and "RESET" are the sysop's own runs on the local screen.
#include <string>
#include <vector>

#include "platform/real_platform.h"
#include "session/game.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  morvek::RealPlatformOptions options;
  options.caller_on_stdio = args.empty();
  options.offer_monitor = true;
  morvek::RealPlatform platform(options);
  return morvek::RunMorvek(args, platform);
}
