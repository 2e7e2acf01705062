// A comm port over descriptors: output queued and written out on Flush, input read ahead
// into a queue, and the carrier lost for good on end of input, a failed read or write, or
// a hang-up signal.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace morvek {

class FdPort : public CommPort {
 public:
  // -1 for a direction the port does not have: no input never delivers a byte, no output
  // drops what is sent.
  FdPort(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {}

  bool Open() override;
  void SetLineSpeed(std::uint32_t, std::uint8_t) override {}
  void Close() override { Flush(); }
  void SendByte(std::uint8_t b) override;
  // Waits for a byte while the carrier lasts; 0 once it is gone.
  std::uint8_t ReceiveByte() override;
  bool ByteWaiting() override;
  bool CarrierPresent() override;
  void Flush() override;
  int PollFd() const override;

  // Hang-up signals are counted from `count` (a HangupCount() taken earlier) instead of from
  // Open(), so that a caller who hung up before the port was opened is gone already.
  void CountHangupsFrom(std::uint32_t count) {
    hangup_baseline_ = count;
    has_hangup_baseline_ = true;
  }

  // How many write() calls output has taken so far.
  std::uint64_t WriteCalls() const { return write_calls_; }

 protected:
  // The line's own carrier signal; true where the line has none.
  virtual bool LineCarrier() { return true; }
  void SetDescriptors(int in_fd, int out_fd) {
    in_fd_ = in_fd;
    out_fd_ = out_fd;
  }
  void MarkLost() { lost_ = true; }

 private:
  void Pump();

  int in_fd_, out_fd_;
  std::string in_;
  std::size_t in_head_ = 0;
  std::string out_;
  bool lost_ = false;
  std::uint32_t hangups_at_open_ = 0;
  std::uint32_t hangup_baseline_ = 0;
  bool has_hangup_baseline_ = false;
  std::uint64_t write_calls_ = 0;
};

}  // namespace morvek
