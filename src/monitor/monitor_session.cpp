#include "monitor/monitor_session.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/hangup_signals.h"
#include "platform/headless_console.h"
#include "monitor/monitor_client.h"
#include "monitor/monitor_socket.h"
#include "platform/screen_buffer.h"
#include "platform/terminal_view.h"

namespace morvek {

namespace {

constexpr int kFirstFrameTimeoutMs = 3000;

constexpr const char* kUsage =
    "usage: morvek-monitor [game-directory | node-socket | directory-of-game-directories]\n"
    "Shows the local screen of a running node and types on its local keyboard.\n"
    "Alt-C starts a chat with the caller; Ctrl-] detaches and leaves the node running.\n";

void Say(const std::string& line) { WriteBestEffort(STDOUT_FILENO, line + "\n"); }

bool IsSocket(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The game's rows of `screen` as lines, without the blank rows at the end.
void SayLastScreen(const ScreenBuffer& screen) {
  constexpr int kGameRows = ScreenBuffer::kRows - 2;  // above the status bar
  std::vector<std::string> rows;
  for (int row = 1; row <= kGameRows; ++row) {
    const auto bytes = screen.RowBytes(row);
    std::string text(bytes.begin(), bytes.end());
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(Cp437ToUtf8(text));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  for (const std::string& row : rows) Say(row);
}

// What the sysop asked for: one node's socket, or nothing (with the reason or the list said).
struct Target {
  std::string socket;
  int exit_code = 0;
};

Target ChooseNode(const std::string& where) {
  if (IsSocket(where)) return {where, 0};
  const std::vector<NodeListing> nodes = FindNodes(where);
  if (nodes.empty()) {
    Say(where == "." ? "No running node in the current directory."
                     : "No running node in " + where + ".");
    return {"", 1};
  }
  if (nodes.size() == 1) return {nodes[0].path, 0};
  Say("Running nodes:");
  for (const NodeListing& node : nodes) Say("  " + node.path + "  " + Cp437ToUtf8(node.status));
  Say("Run morvek-monitor with one of them.");
  return {"", 0};
}

// Passes the sysop's keys on; false once the detach key was pressed.
bool PassKeys(Keyboard& keys, MonitorConnection& node) {
  while (keys.KeyWaiting()) {
    const std::uint8_t key = keys.ReadKey();
    if (key == kDetachKey) return false;
    if (key == 0) {
      node.SendExtendedKey(keys.KeyWaiting() ? keys.ReadKey() : 0);
    } else {
      node.SendKey(key);
    }
  }
  return true;
}

enum class End { kDetached, kNodeEnded, kBroken, kSignal, kTerminalGone };

End Follow(TerminalView& view, ScreenBuffer& screen, MonitorConnection& node) {
  Keyboard& keys = view.keyboard();
  const std::uint32_t hangups = HangupCount();
  for (;;) {
    view.Show(screen);
    // Only the node, the sysop's keys or a signal wake this: nothing here is due by time.
    pollfd fds[3] = {
        {node.fd(), static_cast<short>(POLLIN | (node.OutputPending() ? POLLOUT : 0)), 0},
        {keys.PollFd(), POLLIN, 0},
        {HangupWakeFd(), POLLIN, 0}};
    poll(fds, 3, -1);
    if (HangupCount() != hangups) return End::kSignal;
    if (!PassKeys(keys, node)) return End::kDetached;
    if (keys.AtEnd()) return End::kTerminalGone;
    node.WritePending();
    switch (node.Receive(screen)) {
      case MonitorConnection::State::kAttached:
        break;
      case MonitorConnection::State::kBroken:
        return End::kBroken;
      default:
        return End::kNodeEnded;
    }
  }
}

}  // namespace

int RunMonitor(const std::vector<std::string>& args) {
  if (args.size() > 1 || (!args.empty() && (args[0] == "-h" || args[0] == "--help"))) {
    WriteBestEffort(args.size() > 1 ? STDERR_FILENO : STDOUT_FILENO, kUsage);
    return args.size() > 1 ? 2 : 0;
  }
  std::setlocale(LC_CTYPE, "");  // the view draws CP437 as the terminal's Unicode glyphs
  InstallHangupHandlers();
  const Target target = ChooseNode(args.empty() ? "." : args[0]);
  if (target.socket.empty()) return target.exit_code;

  std::string why;
  auto node = MonitorConnection::Open(target.socket, &why);
  if (!node) {
    Say(why);
    return 1;
  }
  ScreenBuffer screen;
  switch (node->AwaitFirst(screen, kFirstFrameTimeoutMs)) {
    case MonitorConnection::State::kAttached:
      if (node->frames() > 0) break;
      Say("The node at " + target.socket + " does not answer.");
      return 1;
    case MonitorConnection::State::kRefused:
      // The node's text, its control bytes shown as their glyphs: nothing a socket sends
      // reaches the sysop's terminal as a command.
      Say(Cp437ToUtf8(node->refusal()));
      return 1;
    default:
      Say("The node at " + target.socket + " closed the connection.");
      return 1;
  }

  auto view = TerminalView::Start(STDIN_FILENO, STDOUT_FILENO, &why);
  if (!view) {
    Say(why);
    return 1;
  }
  const End end = Follow(*view, screen, *node);
  view.reset();  // the terminal is itself again
  switch (end) {
    case End::kDetached:
      Say("Detached from " + target.socket + "; the node runs on.");
      return 0;
    case End::kNodeEnded:
      // The view has closed; what the node showed last (a closing screen, an end-of-call
      // box, a fatal error's report) stays readable on the terminal.
      SayLastScreen(screen);
      Say("The node at " + target.socket + " has ended.");
      return 0;
    case End::kBroken:
      Say("The node at " + target.socket + " sent something that is not a screen.");
      return 1;
    default:
      return 0;
  }
}

}  // namespace morvek
