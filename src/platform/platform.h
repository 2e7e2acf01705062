// The machine underneath the game: console, keyboard, comm port, clock and files.
// Each is an interface with a real side (real_platform.h) and a fake side (tests).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/rlogin_handshake.h"
#include "platform/screen_buffer.h"

namespace morvek {

// The sysop's view of the local screen.
class Console {
 public:
  virtual ~Console() = default;
  // Brings the sysop's view up to date with the screen; called before every wait.
  virtual void Show(const ScreenBuffer& screen) = 0;
  // A plain-text line a sysop must be able to read (start-up messages, end-of-call boxes,
  // the fatal-error report). A headless console writes it to standard error unless that is
  // the caller's channel; a console on a terminal has already shown it on the screen.
  virtual void Notice(std::string_view cp437_line) = 0;
  // True when a terminal shows the screen to the sysop.
  virtual bool Attached() const = 0;
};

// The PC keyboard. An extended key arrives as 0 and then its scan code
// (Up 0x48, Down 0x50, Left 0x4B, Right 0x4D, Alt-C 0x2E).
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  virtual bool KeyWaiting() = 0;
  // Returns the next key; only called after KeyWaiting said one is there.
  virtual std::uint8_t ReadKey() = 0;
  // The descriptor to poll for keys, or -1.
  virtual int PollFd() const { return -1; }
  // True when no key will ever arrive again (no keyboard, or its input has ended).
  virtual bool AtEnd() const { return false; }
};

// The caller's line, whatever carries it: a serial line (SerialPort), or the pty, socket or
// pipes on standard input and output (StdioPort). The door layer's port operations
// (door/port.h) come down to these.
class CommPort {
 public:
  virtual ~CommPort() = default;
  // Makes the line ready for the caller; false when it cannot be opened (a serial device
  // that is missing or refused).
  virtual bool Open() = 0;
  // The line speed in bits per second from the drop file, and the line-parameter byte made
  // from it (speed code << 5 | 3: 8 data bits, no parity, one stop bit). Only a serial line
  // has a speed to set; a pty, a socket or pipes carry bytes as fast as the far end takes
  // them, so every other port keeps this default, which ignores both.
  virtual void SetLineSpeed(std::uint32_t /*bps*/, std::uint8_t /*parameter_byte*/) {}
  virtual void Close() = 0;
  // Queues one byte; output is written out by Flush, before every wait and at exit.
  virtual void SendByte(std::uint8_t b) = 0;
  // Queues a run of bytes, as SendByte does each of them.
  virtual void SendBytes(std::string_view bytes) {
    for (const char c : bytes) SendByte(static_cast<std::uint8_t>(c));
  }
  // Returns the next byte; only called after ByteWaiting or while the carrier is present.
  virtual std::uint8_t ReceiveByte() = 0;
  virtual bool ByteWaiting() = 0;
  virtual bool CarrierPresent() = 0;
  virtual void Flush() = 0;
  // The descriptor to poll for input, or -1.
  virtual int PollFd() const { return -1; }
  // A wait's poll found PollFd readable (or hung up): the next ByteWaiting reads it without
  // looking first.
  virtual void InputReady() {}
  // How often a wait must look at the carrier, in milliseconds, because its loss cannot
  // wake a poll of PollFd (a serial line's carrier-detect signal); -1 when it can.
  virtual int CarrierPollMs() const { return -1; }
  // The session's time runs out `seconds` from now: from then on a write that cannot go on
  // ends the carrier at once instead of waiting for the caller to read again.
  virtual void SetTimeLeft(double /*seconds*/) {}
};

struct LocalTime {
  int year = 1996;  // four digits
  int month = 1;    // 1-12
  int day = 1;      // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
};

// A reading as milliseconds since 1 January 1970 00:00 of the same clock, and back.
std::int64_t EpochMs(const LocalTime& t);
LocalTime FromEpochMs(std::int64_t ms);
// The reading `ms` milliseconds after `t`, the date carried on (a clock that runs steadily).
LocalTime AddMs(const LocalTime& t, std::int64_t ms);
// Milliseconds from reading `from` to reading `to`; negative when `to` is the earlier.
std::int64_t MsBetween(const LocalTime& from, const LocalTime& to);

class Platform {
 public:
  virtual ~Platform() = default;

  // The local screen. A platform that wraps another hands out the wrapped one's.
  virtual ScreenBuffer& screen() { return screen_; }
  virtual Console& console() = 0;
  virtual Keyboard& keyboard() = 0;
  virtual Clock& clock() = 0;
  virtual Files& files() = 0;

  // The line behind comm port `port` (0-based: the drop file's COM1 is 0). Never null; a
  // port that cannot be opened answers false to Open().
  virtual std::unique_ptr<CommPort> MakePort(int port) = 0;

  // Flushes `port` (may be null), brings the console up to date and blocks until a key or a
  // port byte may be waiting, the carrier may have changed, or the clock reads `until` (at
  // once when it already does). With no `until`, only input or a hang-up ends the wait. It
  // may end sooner; the caller looks again and waits on. A port whose carrier is gone (found
  // so in the flush or before) ends the wait at once, the first time a wait finds it so: the
  // caller, looking again, ends the call. A fake platform advances its clock instead of
  // sleeping.
  virtual void Idle(const std::optional<LocalTime>& until, CommPort* port) = 0;

  // The seed of the game's one random generator: from the time of day, or a test's seed.
  virtual std::uint32_t RandomSeed() = 0;

  // Reads a line from the local keyboard with the console's own line editing (local
  // log-in). Keys are echoed on the screen; CR ends the line and moves to the next one;
  // backspace erases; an extended key is ignored. When the keyboard is at its end, the
  // text typed so far is returned.
  virtual std::string ReadLocalLine(std::size_t max_length);

  // The network address the caller comes from ("203.0.113.7", "2001:db8::1"), as the host
  // found it (the peer of his connection, the SSH client, what a web bridge handed over);
  // "" when it is not known.
  virtual std::string CallerAddress() const { return ""; }
  // True when canonical address `address` is this machine's own (a loopback address, or one
  // of its network interfaces'): a caller from there came through a program of this machine,
  // an SSH tunnel's sshd among them, which any of its accounts may run.
  virtual bool IsOwnAddress(std::string_view address) const;

  // What the caller's rlogin client said of him before the call (a door server's caller,
  // `morvek --rlogin`); nothing for any other caller.
  virtual std::optional<RloginHandshake> RloginCaller() const { return std::nullopt; }

 private:
  ScreenBuffer screen_;
};

}  // namespace morvek
