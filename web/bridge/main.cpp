// morvek-web-bridge: the page's own web server and the bridge from each page's websocket to
// the door. `morvek-web serve` starts it with the settings of web.conf:
//
//   morvek-web-bridge --listen [ADDRESS:]PORT --web DIR --door 127.0.0.1:PORT
//                     [--cert FILE --key FILE] [--connections N] [--header-timeout SECONDS]
//                     [--origin URL]...
#include <cstdio>
#include <string>
#include <vector>

#include "bridge.h"
#include "bridge_options.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string why;
  const auto options = morvek::web::ParseBridgeOptions(args, why);
  if (!options) {
    std::fprintf(stderr, "morvek-web-bridge: %s\n", why.c_str());
    return 2;
  }
  return morvek::web::RunBridge(*options);
}
