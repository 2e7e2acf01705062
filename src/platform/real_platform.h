// The real machine: the sysop's terminal (or none), the keyboard, the caller's channel,
// the clock and the file system.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/real_clock.h"
#include "platform/screen_watcher.h"
#include "platform/wire.h"

namespace morvek {

class TerminalView;

struct RealPlatformOptions {
  // A BBS session: the caller owns standard input and output. The local screen is then
  // shown only on a controlling terminal that is another device; otherwise the console
  // is headless and has no keyboard.
  bool caller_on_stdio = false;
  // The sysop's own log-in (/L): he is the session's only caller, at this terminal. Closing
  // it (SIGHUP) or stopping the run (SIGTERM) then ends the session as a lost carrier, with
  // its save, instead of killing the program wherever it stands (in the middle of a save).
  bool sysop_is_caller = false;
  // What stands between the door and a caller on standard input and output (or a serial
  // line): for a BBS, which hands the door the caller's bytes as they are, only the colour
  // layer (wire.h).
  WireOptions wire;
  // The caller's network address (the peer of his connection, the SSH client, what a web
  // bridge handed over); empty when it is not known (a BBS's caller).
  std::string caller_address;
  // The rlogin handshake the caller's client sent (WireOptions::rlogin), once read.
  std::optional<RloginHandshake> rlogin_caller;
};

class RealPlatform : public Platform {
 public:
  explicit RealPlatform(RealPlatformOptions options);
  ~RealPlatform() override;
  RealPlatform(const RealPlatform&) = delete;
  RealPlatform& operator=(const RealPlatform&) = delete;

  Console& console() override { return *console_; }
  Keyboard& keyboard() override { return *keyboard_; }
  Clock& clock() override { return clock_; }
  Files& files() override { return *files_; }

  // A serial line when fossil.cfg maps the port to a device; otherwise the caller on
  // standard input and output (in a local run, a port that carries nothing).
  std::unique_ptr<CommPort> MakePort(int port) override;

  // Flushes the port, brings the terminal view up to date and blocks in poll() on the
  // keyboard, the port, the hang-up signals and the monitor until one of them stirs or the
  // clock reads `until` (sooner when a held-back monitor frame or the carrier's own poll
  // falls due, or the clock's reading jumps: it is set, or summer time begins or ends).
  // Returns at once when the port's carrier is found gone, in that flush or before it (end
  // of input, a failed or stalled write, a hang-up signal): the first wait that finds it so
  // ends there. A wait on after that (a local session keeps its port, which carries nothing
  // it reads) blocks as though there were no port.
  void Idle(const std::optional<LocalTime>& until, CommPort* port) override;

  std::uint32_t RandomSeed() override { return SeedFromTimeOfDay(); }
  std::string CallerAddress() const override { return options_.caller_address; }
  std::optional<RloginHandshake> RloginCaller() const override { return options_.rlogin_caller; }

  // Shares the local screen with `watcher` from now on (a headless console's monitor): it
  // takes part in every wait and gets the last screen at the end. `keys`, the keyboard as
  // it stood merged with the watcher's keys, becomes the platform's keyboard.
  void AddWatcher(std::unique_ptr<ScreenWatcher> watcher, std::unique_ptr<Keyboard> keys);

 private:
  void AttachConsole();
  // True the first time `port` is found without its carrier.
  bool LineJustLost(CommPort* port);

  RealPlatformOptions options_;
  RealClock clock_;
  std::unique_ptr<Files> files_;
  std::unique_ptr<TerminalView> view_;
  std::unique_ptr<Console> headless_;
  std::unique_ptr<Keyboard> own_keyboard_;
  Console* console_ = nullptr;
  Keyboard* keyboard_ = nullptr;
  int tty_fd_ = -1;
  // HangupCount() when the hang-up handlers went in: the caller's port counts from here.
  std::uint32_t hangups_at_start_ = 0;
  std::unique_ptr<ScreenWatcher> monitor_;
  std::unique_ptr<Keyboard> monitor_keyboard_;
  const CommPort* lost_port_ = nullptr;  // the port whose lost carrier a wait has reported
};

}  // namespace morvek
