// What a node and a sysop's monitor say to each other over the node's socket.
//
// Node to monitor: messages of a tag byte, a 16-bit little-endian payload length and the
// payload. A frame ('F') is the whole 80 x 25 screen, row by row, two bytes a cell (the CP437
// character, then the PC attribute), followed by the cursor's absolute column and row
// (1-based). A refusal ('R') is a line of text, after which the node closes the connection.
//
// Monitor to node: two-byte key records. 'K' and a byte is a key as a PC keyboard gives it;
// 'X' and a scan code is an extended key (reaching the game as 0 and then the scan code).
// Anything else is garbage, and the node drops a monitor that sends it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/screen_buffer.h"

namespace morvek {

namespace monitor {
inline constexpr std::uint8_t kFrameTag = 'F';
inline constexpr std::uint8_t kRefusalTag = 'R';
inline constexpr std::uint8_t kKeyTag = 'K';
inline constexpr std::uint8_t kExtendedKeyTag = 'X';
inline constexpr std::size_t kHeaderSize = 3;
inline constexpr std::size_t kCellCount = ScreenBuffer::kColumns * ScreenBuffer::kRows;
inline constexpr std::size_t kFramePayloadSize = kCellCount * 2 + 2;
inline constexpr std::size_t kFrameMessageSize = kHeaderSize + kFramePayloadSize;
// Longer payloads are garbage (a refusal is one short line).
inline constexpr std::size_t kMaxPayloadSize = kFramePayloadSize;
}  // namespace monitor

// One screen as a frame carries it.
struct MonitorFrame {
  std::array<Cell, monitor::kCellCount> cells{};  // row by row
  int cursor_column = 1;                          // absolute, 1-based
  int cursor_row = 1;
};

// The frame message of `screen` as it stands.
std::string EncodeFrame(const ScreenBuffer& screen);
// The refusal message with `text` (cut to fit one message).
std::string EncodeRefusal(std::string_view text);
// The frame in a frame message's payload; nullopt when the payload has the wrong size or a
// cursor off the screen.
std::optional<MonitorFrame> DecodeFramePayload(std::string_view payload);
// Makes `screen` show `frame`: every cell, and the cursor at its place in a full-screen
// window.
void ApplyFrame(const MonitorFrame& frame, ScreenBuffer& screen);

// The key records for one key and for one extended key.
std::string EncodeKey(std::uint8_t key);
std::string EncodeExtendedKey(std::uint8_t scan_code);

// Splits what the node sends into messages, however the bytes arrive.
class MonitorMessageReader {
 public:
  struct Message {
    std::uint8_t tag = 0;
    std::string payload;
  };

  void Feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole message, or nullopt when more bytes are needed or the stream is broken.
  std::optional<Message> Next();
  // An unknown tag or an oversized length arrived; nothing more is read.
  bool broken() const { return broken_; }
  // Bytes of an incomplete message are held.
  bool partial() const { return !buffer_.empty(); }

 private:
  std::string buffer_;
  bool broken_ = false;
};

// Turns the monitor's key records into PC keyboard bytes, however the bytes arrive.
class MonitorKeyReader {
 public:
  // Appends the keys of every whole record in `bytes` to `keys`; false (and nothing more is
  // taken) on a record that is not a key.
  bool Feed(std::string_view bytes, std::deque<std::uint8_t>& keys);

 private:
  std::optional<std::uint8_t> tag_;
  bool broken_ = false;
};

}  // namespace morvek
