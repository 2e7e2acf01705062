/*
 * Hands a platform whose console is not attached a socket server together with the keyboard that
 * draws on it.
 */
#include "monitor/node_monitor.h"

#include <unistd.h>

#include <memory>
#include <string>

#include "monitor/monitor_keyboard.h"
#include "monitor/monitor_server.h"
#include "monitor/monitor_socket.h"

namespace morvek {

void OfferNodeMonitor(RealPlatform& platform) {
  if (platform.console().Attached()) return;
  std::string why;
  std::unique_ptr<MonitorServer> server = MonitorServer::Start(NodeSocketDirectory("."), NodeSocketName(getpid()), &why);
  if (!server) {
    platform.console().Notice(why);
    return;
  }
  // Made before the move below empties `server`; the object keeps its address, so the keyboard's
  // reference survives the move.
  auto keys = std::make_unique<MonitorKeyboard>(platform.keyboard(), *server);
  platform.AddWatcher(std::move(server), std::move(keys));
}

}  // namespace morvek
