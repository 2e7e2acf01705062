// Game: the program-wide state of one run, owned by RunMorvek and passed by reference: the
// context every game rule works in, and what only the session uses.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/terminal.h"
#include "platform/byte_lock.h"
#include "platform/door_settings.h"
#include "platform/platform.h"
#include "play/config_record.h"
#include "play/context.h"

namespace morvek {

struct Game : Context {
  explicit Game(Platform& p) : Context(p) {}

  std::vector<std::string> args;  // the command-line arguments, without the program name
  // `--login FILE`: the callers log in with the accounts of FILE before the session starts.
  std::string accounts_path;
  // `--door-settings FILE`: the door host's settings, read once the port is open (the
  // defaults without the option or the file).
  std::string door_settings_path;
  DoorSettings door_settings;
  // `--bbses FILE`: the BBSes whose callers link to the game over rlogin (linked_bbses.h).
  std::string bbses_path;
  // `--link TAG`: the listener serves the BBS of tag TAG only (a tunnelled BBS's port of its
  // own); empty on a listener of every BBS of the file.
  std::string link_tag;
  // `--trust-local-links`: a listener of every BBS takes a link from this machine (a tunnel)
  // too, under whichever listed tag it sends.
  bool trust_local_links = false;
  // The node of his BBS that a linked caller holds while he plays.
  std::unique_ptr<ByteLock> bbs_node;
};

// The top of a call, and the one place where the end of the line ends it: runs `part`; when
// the line ends inside it (the door throws LineEnded from any key read, wait or write: the
// caller hung up, a write stalled or failed, the BBS sent a hang-up signal, or the time or
// inactivity limit ran out) everything unwinds to here, and the call ends through
// EndOnTimeout or EndOnCarrierLoss (session/log.h) with the log-in name as it stands: the
// box, the log line, the penalty and the one save. Returns that line end, or nullopt when
// `part` returned. Anything else thrown (ProgramExit, FileError) passes through.
std::optional<LineEnd> RunCall(Game& g, const std::function<void()>& part);
// The whole program `morvek`: start-up, session, end, under RunCall. Returns the exit code.
int RunMorvek(const std::vector<std::string>& args, Platform& platform);
// The caller's session once he is logged in and the port is open: the title screen, the
// main menu and the close of the port.
void RunSession(Game& g);

}  // namespace morvek
