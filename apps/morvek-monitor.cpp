// morvek-monitor: shows a running node's local screen on the sysop's terminal and passes
// the sysop's keys to it as local keys.
#include <string>
#include <vector>

#include "monitor/monitor_session.h"

int main(int argc, char** argv) {
  return morvek::RunMonitor(std::vector<std::string>(argv + 1, argv + argc));
}
