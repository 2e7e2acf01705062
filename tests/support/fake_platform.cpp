/*
 * Stands in for the clock, keyboard, caller and waits of a real platform, with time that moves
 * only when told to. Keys and caller's bytes are queued with the moment they fall due on the
 * clock's elapsed time. When the game waits, Idle jumps the clock to the nearest event: the
 * deadline, a wake-up, a carrier drop or the next scripted byte. A wait that nothing can end, or
 * that goes on too long, throws, so a faulty test stops instead of hanging.
 */
#include "support/fake_platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace morvek::testing {
namespace {

// No run of waits of the game lasts this long without reading input: the inactivity limit
// ends it first.
constexpr std::int64_t kMaxWaitWithoutInputMs = 2LL * 60 * 60 * 1000;

// A local key or a caller's byte can be read, or the carrier is gone.
bool SomethingWaiting(Keyboard& keyboard, CommPort* port) {
  if (keyboard.KeyWaiting()) return true;
  return port != nullptr && (!port->CarrierPresent() || port->ByteWaiting());
}

// What the game holds as its port: it reaches the platform's one scripted caller, so that a
// test keeps its handle on the caller whatever the game does with the port object.
class PortHandle : public CommPort {
 public:
  // Holds only a reference, so the platform that owns the port must outlive the handle.
  explicit PortHandle(ScriptedPort& port) : port_(port) {}
  bool Open() override { return port_.Open(); }
  void SetLineSpeed(std::uint32_t bps, std::uint8_t parameter) override {
    port_.SetLineSpeed(bps, parameter);
  }
  void Close() override { port_.Close(); }
  void SendByte(std::uint8_t b) override { port_.SendByte(b); }
  std::uint8_t ReceiveByte() override { return port_.ReceiveByte(); }
  bool ByteWaiting() override { return port_.ByteWaiting(); }
  bool CarrierPresent() override { return port_.CarrierPresent(); }
  void Flush() override { port_.Flush(); }

 private:
  ScriptedPort& port_;
};

}  // namespace

FakeClock::FakeClock() : ms_since_epoch_(EpochMs({1996, 3, 7, 10, 0, 0, 0})) {}

LocalTime FakeClock::Now() { return FromEpochMs(ms_since_epoch_); }

// Changes the date and time but not the elapsed time, so scripted input, drops and wake-ups stay
// as far off as they were.
void FakeClock::Set(const LocalTime& t) { ms_since_epoch_ = EpochMs(t); }

void FakeClock::SetTime(int hour, int minute, int second, int hundredths) {
  LocalTime t = Now();
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.hundredths = hundredths;
  Set(t);
}

// Negative when `t` has passed.
std::int64_t FakeClock::MsUntil(const LocalTime& t) const { return EpochMs(t) - ms_since_epoch_; }

void FakeClock::Advance(std::int64_t ms) {
  ms_since_epoch_ += ms;
  elapsed_ms_ += ms;
}

void ScriptedInput::AddAfter(std::int64_t delay_ms, std::string_view bytes) {
  const std::int64_t at = clock_.ElapsedMs() + delay_ms;
  // Bytes queue in the order added, not by time: one due at 100 ms added behind one due at 500 ms
  // waits until that one is taken.
  for (const char c : bytes) bytes_.push_back({at, static_cast<std::uint8_t>(c)});
}

bool ScriptedInput::Waiting() const {
  return !bytes_.empty() && bytes_.front().at_ms <= clock_.ElapsedMs();
}

// The queue must not be empty; ReadKey and ReceiveByte check Waiting first. The count lets Idle
// see that the game has read something.
std::uint8_t ScriptedInput::Take() {
  const std::uint8_t b = bytes_.front().value;
  bytes_.pop_front();
  ++taken_;
  return b;
}

// -1 means nothing is scripted, 0 that a byte is due already.
std::int64_t ScriptedInput::MsUntilNext() const {
  if (bytes_.empty()) return -1;
  const std::int64_t wait = bytes_.front().at_ms - clock_.ElapsedMs();
  return wait < 0 ? 0 : wait;
}

std::uint8_t FakeKeyboard::ReadKey() {
  if (!keys_.Waiting()) {
    ADD_FAILURE() << "ReadKey with no key waiting";
    return 0;
  }
  return keys_.Take();
}

bool ScriptedPort::Open() {
  // Noted even when the open is set to fail.
  opened_ = true;
  return opens_;
}

void ScriptedPort::SetLineSpeed(std::uint32_t bps, std::uint8_t parameter_byte) {
  line_speed_ = bps;
  parameter_byte_ = parameter_byte;
}

std::uint8_t ScriptedPort::ReceiveByte() {
  if (!input_.Waiting()) {
    ADD_FAILURE() << "ReceiveByte with no byte waiting";
    return 0;
  }
  return input_.Take();
}

void ScriptedPort::SendByte(std::uint8_t b) {
  sent_.push_back(static_cast<char>(b));
  for (auto it = when_sent_.begin(); it != when_sent_.end(); ++it) {
    if (sent_.ends_with(it->first)) {
      // The action is moved out and its entry erased before it runs, since it may send bytes or
      // add entries itself. The erase also invalidates `it`, so the loop must end here; one byte
      // sets off one action at most.
      const auto action = std::move(it->second);
      when_sent_.erase(it);
      action();
      return;
    }
  }
}

std::int64_t ScriptedPort::MsUntilDrop() const {
  if (!carrier_ || drop_at_ms_ < 0) return -1;
  // A drop that is overdue but not yet noticed by CarrierPresent counts as 0, not as a negative
  // wait.
  return std::max<std::int64_t>(drop_at_ms_ - clock_.ElapsedMs(), 0);
}

// Asking is what makes a scripted hang-up take effect.
bool ScriptedPort::CarrierPresent() {
  if (hang_up_when_done_ && input_.Pending() == 0) carrier_ = false;
  if (drop_at_ms_ >= 0 && clock_.ElapsedMs() >= drop_at_ms_) carrier_ = false;
  return carrier_;
}

std::string ScriptedPort::TakeSent() {
  std::string taken;
  taken.swap(sent_);
  // An index into sent_, so it must go back to 0 with it; left beyond the new end, it would make
  // the append in Flush throw.
  flushed_upto_ = 0;
  return taken;
}

void ScriptedPort::Flush() {
  ++flush_count_;
  if (drop_on_flush_) {
    drop_on_flush_ = false;
    carrier_ = false;
  }
  // Adds only what came since the last flush: with 10 bytes sent and 6 flushed before, the last 4.
  flushed_.append(sent_, flushed_upto_);
  flushed_upto_ = sent_.size();
}

FakePlatform::FakePlatform(std::uint32_t seed) : seed_(seed) {}

long FakePlatform::SwitchedWrites::Write(int fd, const void* data, std::size_t size,
                                         std::int64_t offset) {
  // With no target set the write reaches the real file; a negative offset then means the current
  // file position.
  if (target != nullptr) return target->Write(fd, data, size, offset);
  return offset < 0 ? write(fd, data, size) : pwrite(fd, data, size, offset);
}

std::unique_ptr<CommPort> FakePlatform::MakePort(int port) {
  last_port_number_ = port;
  return std::make_unique<PortHandle>(port_);
}

void FakePlatform::WakeAfter(std::int64_t delay_ms) {
  const std::int64_t at = clock_.ElapsedMs() + delay_ms;
  // Kept sorted, so that Idle need look only at the front.
  wake_ups_.insert(std::upper_bound(wake_ups_.begin(), wake_ups_.end(), at), at);
}

void FakePlatform::Idle(const std::optional<LocalTime>& until, CommPort* port) {
  ++idle_count_;
  // Comes before the carrier check, because a flush may itself drop the carrier.
  if (port != nullptr) port->Flush();
  console_.Show(screen());
  // The loss of a port's carrier ends one wait at once, without moving the clock; later waits on
  // that port run their length.
  if (port != nullptr && port != lost_port_ && !port->CarrierPresent()) {
    lost_port_ = port;
    return;
  }
  // Input already waiting does not wake a real poll either (the platform has taken it in),
  // so the wait lasts until `until`; otherwise it ends when the next scripted byte arrives.
  std::optional<std::int64_t> step;
  // A deadline already past gives a step of 0.
  if (until) step = std::max<std::int64_t>(clock_.MsUntil(*until), 0);
  const std::int64_t now = clock_.ElapsedMs();
  while (!wake_ups_.empty() && wake_ups_.front() <= now) wake_ups_.erase(wake_ups_.begin());
  // -1 stands for no such event and is passed over below.
  std::vector<std::int64_t> next = {wake_ups_.empty() ? -1 : wake_ups_.front() - now,
                                    port != nullptr ? port_.MsUntilDrop() : -1};
  if (!SomethingWaiting(keyboard_, port)) {
    next.push_back(keyboard_.input().MsUntilNext());
    next.push_back(port_.input().MsUntilNext());
  }
  for (const std::int64_t n : next) {
    // The nearest event wins: a deadline 5000 ms off and a key due in 300 ms give a step of 300.
    if (n >= 0 && (!step || n < *step)) step = n;
  }
  if (!step) {
    throw std::runtime_error("a wait that nothing ends: no deadline, and no input to come");
  }
  if (*step > longest_wait_ms_) {
    throw std::logic_error("a wait of " + std::to_string(*step) +
                           " ms, past the inactivity limit: a deadline was skipped");
  }
  clock_.Advance(*step);
  const std::size_t taken = keyboard_.input().Taken() + port_.input().Taken();
  // Any byte read since the last wait, local or remote, restarts the count, so only an unbroken
  // run of waits reaches the limit.
  if (taken != taken_at_last_idle_) {
    taken_at_last_idle_ = taken;
    wait_without_input_ms_ = 0;
  }
  wait_without_input_ms_ += *step;
  if (wait_without_input_ms_ > kMaxWaitWithoutInputMs) {
    throw std::runtime_error("the game waits two hours without reading input");
  }
}

bool FakePlatform::IsOwnAddress(std::string_view address) const {
  const bool loopback = address == "::1" || address.starts_with("127.");
  return loopback ||
         std::find(own_addresses_.begin(), own_addresses_.end(), address) != own_addresses_.end();
}

// Jumps the clock to each key as it falls due. When the script runs out, what was typed so far is
// returned without a line end.
std::string FakePlatform::ReadLocalLine(std::size_t max_length) {
  std::string line;
  for (;;) {
    while (!keyboard_.KeyWaiting()) {
      const std::int64_t next = keyboard_.input().MsUntilNext();
      if (next < 0) return line;  // no more keys: the input has ended
      clock_.Advance(next);
    }
    const std::uint8_t key = keyboard_.ReadKey();
    if (key == '\r') {
      screen().PutByte('\r');
      screen().PutByte('\n');
      return line;
    }
    if (key == 8) {
      if (!line.empty()) {
        line.pop_back();
        // Steps back, blanks the character and steps back again; on an empty line nothing is
        // echoed, so a prompt stays whole.
        for (const char c : std::string_view("\b \b")) screen().PutByte(c);
      }
    } else if (key >= 32 && line.size() < max_length) {
      line.push_back(static_cast<char>(key));
      screen().PutByte(key);
    }
  }
}

}  // namespace morvek::testing
