// A platform for tests: the real screen buffer and files, with a keyboard, a comm port and a
// clock that the test drives. Nothing sleeps: waiting advances the fake clock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "support/lock_checking_files.h"

namespace morvek::testing {

// A settable clock. Time only moves when a test or FakePlatform::Idle moves it.
class FakeClock : public Clock {
 public:
  FakeClock();
  LocalTime Now() override;

  void Set(const LocalTime& t);
  // Sets the time of day, keeping the date.
  void SetTime(int hour, int minute, int second = 0, int hundredths = 0);
  // Moves on, carrying into the next day, month and year.
  void Advance(std::int64_t ms);
  void AdvanceMinutes(double minutes) { Advance(static_cast<std::int64_t>(minutes * 60000)); }
  // Milliseconds moved since construction; the time base of scripted input.
  std::int64_t ElapsedMs() const { return elapsed_ms_; }
  // Milliseconds from now until the clock reads `t` (negative when it is past).
  std::int64_t MsUntil(const LocalTime& t) const;

 private:
  std::int64_t ms_since_epoch_ = 0;  // local time as milliseconds since 1970-01-01 00:00
  std::int64_t elapsed_ms_ = 0;
};

// Bytes that arrive on their own: each chunk becomes readable once the clock reaches its
// time, in the order the chunks were added (a byte never overtakes one added before it).
class ScriptedInput {
 public:
  explicit ScriptedInput(const FakeClock& clock) : clock_(clock) {}
  // Readable now.
  void Add(std::string_view bytes) { AddAfter(0, bytes); }
  // Readable `delay_ms` after the current fake time.
  void AddAfter(std::int64_t delay_ms, std::string_view bytes);
  bool Waiting() const;
  // The next readable byte; only after Waiting().
  std::uint8_t Take();
  // Bytes not read yet, readable or not.
  std::size_t Pending() const { return bytes_.size(); }
  // Milliseconds until the next byte becomes readable; -1 when nothing is scripted.
  std::int64_t MsUntilNext() const;
  // Bytes read so far.
  std::size_t Taken() const { return taken_; }

 private:
  struct Byte {
    std::int64_t at_ms;
    std::uint8_t value;
  };
  const FakeClock& clock_;
  std::deque<Byte> bytes_;
  std::size_t taken_ = 0;
};

// The sysop's keyboard. Extended keys are queued as 0 and their scan code.
class FakeKeyboard : public Keyboard {
 public:
  explicit FakeKeyboard(const FakeClock& clock) : keys_(clock) {}
  bool KeyWaiting() override { return keys_.Waiting(); }
  std::uint8_t ReadKey() override;

  void Type(std::string_view keys) { keys_.Add(keys); }
  void TypeAfter(std::int64_t delay_ms, std::string_view keys) { keys_.AddAfter(delay_ms, keys); }
  void PressExtended(std::uint8_t scan_code) { keys_.Add(std::string{'\0', char(scan_code)}); }
  void PressAltC() { PressExtended(0x2E); }
  // No key comes after those already scripted, as when piped keys run out.
  void EndKeys() { ended_ = true; }
  bool AtEnd() const override { return ended_ && keys_.Pending() == 0; }
  ScriptedInput& input() { return keys_; }

 private:
  ScriptedInput keys_;
  bool ended_ = false;
};

// The caller at the other end of the comm port.
class ScriptedPort : public CommPort {
 public:
  explicit ScriptedPort(const FakeClock& clock) : clock_(clock), input_(clock) {}

  // What the caller types.
  void Type(std::string_view bytes) { input_.Add(bytes); }
  void TypeAfter(std::int64_t delay_ms, std::string_view bytes) {
    input_.AddAfter(delay_ms, bytes);
  }
  // The caller hangs up now, or once every scripted byte has been read.
  void DropCarrier() { carrier_ = false; }
  // The caller hangs up `delay_ms` from now, whatever the game is doing then.
  void DropCarrierAfter(std::int64_t delay_ms) { drop_at_ms_ = clock_.ElapsedMs() + delay_ms; }
  // The next flush loses the carrier, as a write that fails or stalls does.
  void DropCarrierOnFlush() { drop_on_flush_ = true; }
  // Milliseconds until a hang-up set by DropCarrierAfter; -1 when none is to come.
  std::int64_t MsUntilDrop() const;
  void HangUpWhenDone() { hang_up_when_done_ = true; }
  void SetOpens(bool opens) { opens_ = opens; }
  // Runs `action` once, as soon as the bytes sent end with `text` (to make something happen
  // in the middle of a screen, such as the clock running out).
  void WhenSent(std::string text, std::function<void()> action) {
    when_sent_.push_back({std::move(text), std::move(action)});
  }

  // Every byte sent, flushed or not; the bytes written out by Flush.
  const std::string& sent() const { return sent_; }
  const std::string& flushed() const { return flushed_; }
  // Returns and forgets what was sent so far.
  std::string TakeSent();
  int flush_count() const { return flush_count_; }
  bool opened() const { return opened_; }
  bool closed() const { return closed_; }
  std::uint32_t line_speed() const { return line_speed_; }
  std::uint8_t parameter_byte() const { return parameter_byte_; }
  ScriptedInput& input() { return input_; }

  bool Open() override;
  void SetLineSpeed(std::uint32_t bps, std::uint8_t parameter_byte) override;
  void Close() override { closed_ = true; }
  void SendByte(std::uint8_t b) override;
  std::uint8_t ReceiveByte() override;
  bool ByteWaiting() override { return CarrierPresent() && input_.Waiting(); }
  bool CarrierPresent() override;
  void Flush() override;

 private:
  const FakeClock& clock_;
  ScriptedInput input_;
  bool carrier_ = true;
  std::int64_t drop_at_ms_ = -1;
  bool hang_up_when_done_ = false;
  bool drop_on_flush_ = false;
  bool opens_ = true;
  bool opened_ = false;
  bool closed_ = false;
  std::uint32_t line_speed_ = 0;
  std::uint8_t parameter_byte_ = 0;
  std::string sent_;
  std::vector<std::pair<std::string, std::function<void()>>> when_sent_;
  std::string flushed_;
  std::size_t flushed_upto_ = 0;
  int flush_count_ = 0;
};

// Remembers what the game showed the sysop.
class FakeConsole : public Console {
 public:
  void Show(const ScreenBuffer&) override { ++show_count_; }
  void Notice(std::string_view cp437_line) override { notices_.emplace_back(cp437_line); }
  bool Attached() const override { return false; }

  const std::vector<std::string>& notices() const { return notices_; }
  int show_count() const { return show_count_; }

 private:
  std::vector<std::string> notices_;
  int show_count_ = 0;
};

class FakePlatform : public Platform {
 public:
  explicit FakePlatform(std::uint32_t seed = 12345);

  Console& console() override { return console_; }
  Keyboard& keyboard() override { return keyboard_; }
  Clock& clock() override { return clock_; }
  // The real files, with every record file checked for the locks its changes need
  // (LockCheckingFiles: a fault fails the running test).
  Files& files() override { return files_; }
  // The files layer from now on writes through `writes` (a disk that fills up); nullptr: the
  // write system calls again.
  void UseDiskWrites(DiskWrites* writes) { writes_.target = writes; }
  // Every port number reaches the one scripted caller; the number asked for is kept.
  std::unique_ptr<CommPort> MakePort(int port) override;
  // Flushes the port and shows the screen, then moves the clock on to `until`, or only up to
  // the next scripted byte when nothing is waiting, or to a wake-up or a hang-up scripted
  // with WakeAfter or DropCarrierAfter. A lost carrier (found so after the flush) ends the
  // first wait that finds it at once, without moving the clock, as a real platform's does;
  // later waits on that port last as though it were not there. A wait must end by itself,
  // as the door's waits do at their deadlines; when it would not, the test fails:
  // - a wait with no `until` and no input to come throws std::runtime_error (it would never
  //   end: a test that forgot to feed it);
  // - a wait longer than longest_wait_ms() throws std::logic_error: every wait of the door is
  //   ended by the inactivity limit at the latest (4 minutes and a hundredth after GetKey
  //   began), so a longer one has skipped its deadline;
  // - two fake hours of waits without reading input throw std::runtime_error (a game that
  //   keeps waiting, each wait ending, without ever reading a key).
  void Idle(const std::optional<LocalTime>& until, CommPort* port) override;
  // The platform wakes the game `delay_ms` from now without input, as a real one does when
  // the monitor's socket, a telnet negotiation or a signal stirs.
  void WakeAfter(std::int64_t delay_ms);
  static constexpr std::int64_t kLongestWaitMs = 4 * 60 * 1000 + 10;
  std::int64_t longest_wait_ms() const { return longest_wait_ms_; }
  // For a test of a wait that no inactivity limit ends (the sysop chat, the editor).
  void AllowLongWaits(std::int64_t ms) { longest_wait_ms_ = ms; }
  std::uint32_t RandomSeed() override { return seed_; }
  // The address the caller comes from ("" until a test sets one).
  std::string CallerAddress() const override { return caller_address_; }
  void SetCallerAddress(std::string address) { caller_address_ = std::move(address); }
  // This machine's addresses: the loopback ones and those a test adds.
  bool IsOwnAddress(std::string_view address) const override;
  void AddOwnAddress(std::string address) { own_addresses_.push_back(std::move(address)); }
  std::optional<RloginHandshake> RloginCaller() const override { return rlogin_caller_; }
  void SetRloginCaller(std::optional<RloginHandshake> handshake) {
    rlogin_caller_ = std::move(handshake);
  }
  // The local keys up to CR, echoed on the screen; what was typed when no key is left.
  std::string ReadLocalLine(std::size_t max_length) override;

  FakeClock& fake_clock() { return clock_; }
  FakeKeyboard& fake_keyboard() { return keyboard_; }
  FakeConsole& fake_console() { return console_; }
  ScriptedPort& caller() { return port_; }
  int idle_count() const { return idle_count_; }
  int last_port_number() const { return last_port_number_; }

 private:
  FakeClock clock_;
  FakeKeyboard keyboard_{clock_};
  FakeConsole console_;
  ScriptedPort port_{clock_};
  // The write system calls, or the stand-in a test has given.
  class SwitchedWrites : public DiskWrites {
   public:
    DiskWrites* target = nullptr;
    long Write(int fd, const void* data, std::size_t size, std::int64_t offset) override;
  };
  SwitchedWrites writes_;
  std::unique_ptr<Files> posix_files_ = MakePosixFiles(&writes_);
  LockCheckingFiles files_{*posix_files_};
  std::uint32_t seed_;
  std::string caller_address_;
  std::vector<std::string> own_addresses_;
  std::optional<RloginHandshake> rlogin_caller_;
  int idle_count_ = 0;
  int last_port_number_ = -1;
  std::size_t taken_at_last_idle_ = 0;
  std::int64_t wait_without_input_ms_ = 0;
  std::int64_t longest_wait_ms_ = kLongestWaitMs;
  std::vector<std::int64_t> wake_ups_;   // ElapsedMs() values, in order
  const CommPort* lost_port_ = nullptr;  // a port whose lost carrier ended a wait
};

}  // namespace morvek::testing
