// A comm port over descriptors: output queued and written out on Flush, input read ahead
// into a queue of at most 64 KB (what the caller sends beyond it waits on his side), and the
// carrier lost for good on end of input, a failed read or write, a hang-up signal, a caller
// who stops reading (a write that cannot go on for the stall limit, or past the session's
// time), or a wire layer that cannot go on (Broken()). A WireStack (wire.h) given to the port
// stands between the door's CP437 bytes and the descriptors; without one the port is
// byte-transparent. Answers the wire owes the caller are written out once 64 KB of them wait.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/wire.h"

namespace morvek {

class FdPort : public CommPort {
 public:
  // How long a write may wait for a caller who does not read before the carrier is lost.
  static constexpr std::chrono::milliseconds kStallLimit{60000};

  // -1 for a direction the port does not have: no input never delivers a byte, no output
  // drops what is sent.
  FdPort(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}
  ~FdPort() override;

  bool Open() override;
  void Close() override { Flush(); }
  void SendByte(std::uint8_t b) override;
  void SendBytes(std::string_view bytes) override;
  // Waits for a byte while the carrier lasts; 0 once it is gone.
  std::uint8_t ReceiveByte() override;
  bool ByteWaiting() override;
  bool CarrierPresent() override;
  void Flush() override;
  int PollFd() const override;
  void InputReady() override { input_ready_ = true; }
  void SetTimeLeft(double seconds) override;

  // The layers between door and caller; given before Open(), which sends their opening.
  void SetWire(std::unique_ptr<WireStack> wire) { wire_ = std::move(wire); }
  // A shorter stall limit than kStallLimit (tests).
  void SetStallLimit(std::chrono::milliseconds limit) { stall_limit_ = limit; }

  // Hang-up signals are counted from `count` (a HangupCount() taken earlier) instead of from
  // Open(), so that a caller who hung up before the port was opened is gone already.
  void CountHangupsFrom(std::uint32_t count) {
    hangup_baseline_ = count;
    has_hangup_baseline_ = true;
  }

  // How many write() calls output has taken so far.
  std::uint64_t WriteCalls() const { return write_calls_; }
  // True when the carrier was lost because the caller stopped reading.
  bool Stalled() const { return stalled_; }

 protected:
  // The line's own carrier signal; true where the line has none.
  virtual bool LineCarrier() { return true; }
  void SetDescriptors(int in_fd, int out_fd) {
    in_fd_ = in_fd;
    out_fd_ = out_fd;
  }

 private:
  void Pump();
  // Writes wire_out_ until it is all out or the carrier is lost.
  void WriteOut();

  int in_fd_, out_fd_;
  std::string in_;
  std::size_t in_head_ = 0;
  std::string out_;       // the door's bytes, not yet encoded
  std::string wire_out_;  // bytes for the descriptor, encoded
  std::unique_ptr<WireStack> wire_;
  bool lost_ = false;
  bool stalled_ = false;
  bool input_ready_ = false;  // a wait found in_fd_ readable: the next read needs no poll
  // The last carrier look found nothing to read: the next look for input needs no poll of
  // its own. Taken by that look; a blocking wait comes before anything can be missed.
  bool input_looked_ = false;
  // The line was seen alive (by a carrier look, or a write that went out whole) and nothing
  // has looked since: the next carrier check needs no poll of its own. Taken by that check.
  bool line_seen_ = false;
  std::uint32_t hangups_at_open_ = 0;
  std::uint32_t hangup_baseline_ = 0;
  bool has_hangup_baseline_ = false;
  std::uint64_t write_calls_ = 0;
  std::chrono::milliseconds stall_limit_ = kStallLimit;
  std::chrono::steady_clock::time_point session_end_ = std::chrono::steady_clock::time_point::max();
};

}  // namespace morvek
