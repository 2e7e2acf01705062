// morvek-monitor: the sysop's screen for a node that has no terminal of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morvek {

// The key that detaches the monitor (Ctrl-]); it never reaches the node.
inline constexpr std::uint8_t kDetachKey = 0x1D;

// Runs the monitor with its command-line arguments (a node's socket, its game directory or
// the directory above several nodes' game directories; the current directory when none) on
// the terminal of standard input and output. Returns the exit code: 0 after a detach, the
// node's end or a listing of several nodes to choose from, 1 when no node could be shown, 2
// for a wrong command line.
int RunMonitor(const std::vector<std::string>& args);

}  // namespace morvek
