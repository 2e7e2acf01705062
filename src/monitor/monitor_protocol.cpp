/*
 * Turns screens, refusals and keys into bytes for a stream socket, and such bytes back into
 * values. The encoders build a whole message in one call, while the two readers keep state between
 * calls, because a stream can be cut at any byte. Once a reader has met garbage it stays broken. A
 * frame's payload has to pass DecodeFramePayload before ApplyFrame, which does no checks of its
 * own.
 */
#include "monitor/monitor_protocol.h"

namespace morvek {

namespace {

constexpr std::size_t kMaxRefusalText = 200;

std::string Header(std::uint8_t tag, std::size_t length) {
  std::string header(monitor::kHeaderSize, '\0');
  header[0] = static_cast<char>(tag);
  // Low byte first: a frame's 4002 bytes are 0x0FA2, sent as 0xA2 and then 0x0F.
  header[1] = static_cast<char>(length & 0xFF);
  header[2] = static_cast<char>((length >> 8) & 0xFF);
  return header;
}

}  // namespace

std::string EncodeFrame(const ScreenBuffer& screen) {
  std::string message = Header(monitor::kFrameTag, monitor::kFramePayloadSize);
  message.reserve(monitor::kFrameMessageSize);
  for (int row = 1; row <= ScreenBuffer::kRows; ++row) {
    for (int col = 1; col <= ScreenBuffer::kColumns; ++col) {
      const Cell& cell = screen.At(col, row);
      message += static_cast<char>(cell.ch);
      message += static_cast<char>(cell.attr);
    }
  }
  // WhereX counts from the window's left edge, so left 5 and x 3 give absolute column 7.
  message += static_cast<char>(screen.WindowLeft() + screen.WhereX() - 1);
  message += static_cast<char>(screen.WindowTop() + screen.WhereY() - 1);
  return message;
}

std::string EncodeRefusal(std::string_view text) {
  text = text.substr(0, kMaxRefusalText);
  return Header(monitor::kRefusalTag, text.size()) + std::string(text);
}

std::optional<MonitorFrame> DecodeFramePayload(std::string_view payload) {
  if (payload.size() != monitor::kFramePayloadSize) return std::nullopt;
  MonitorFrame frame;
  for (std::size_t i = 0; i < monitor::kCellCount; ++i) {
    frame.cells[i].ch = static_cast<std::uint8_t>(payload[2 * i]);
    frame.cells[i].attr = static_cast<std::uint8_t>(payload[2 * i + 1]);
  }
  frame.cursor_column = static_cast<std::uint8_t>(payload[2 * monitor::kCellCount]);
  frame.cursor_row = static_cast<std::uint8_t>(payload[2 * monitor::kCellCount + 1]);
  if (frame.cursor_column < 1 || frame.cursor_column > ScreenBuffer::kColumns ||
      frame.cursor_row < 1 || frame.cursor_row > ScreenBuffer::kRows) {
    return std::nullopt;
  }
  return frame;
}

void ApplyFrame(const MonitorFrame& frame, ScreenBuffer& screen) {
  for (int row = 1; row <= ScreenBuffer::kRows; ++row) {
    for (int col = 1; col <= ScreenBuffer::kColumns; ++col) {
      screen.PutCell(col, row, frame.cells[(row - 1) * ScreenBuffer::kColumns + (col - 1)]);
    }
  }
  // GotoXY counts within the window, so the window is opened to the full screen before the
  // absolute cursor is set.
  screen.SetWindow(1, 1, ScreenBuffer::kColumns, ScreenBuffer::kRows);
  screen.GotoXY(frame.cursor_column, frame.cursor_row);
}

std::string EncodeKey(std::uint8_t key) {
  return {static_cast<char>(monitor::kKeyTag), static_cast<char>(key)};
}

std::string EncodeExtendedKey(std::uint8_t scan_code) {
  return {static_cast<char>(monitor::kExtendedKeyTag), static_cast<char>(scan_code)};
}

std::optional<MonitorMessageReader::Message> MonitorMessageReader::Next() {
  if (broken_ || buffer_.size() < monitor::kHeaderSize) return std::nullopt;
  const auto tag = static_cast<std::uint8_t>(buffer_[0]);
  // Without the casts to unsigned, a byte such as 0xA2 would turn negative where char is signed
  // and spoil the length.
  const std::size_t length = static_cast<std::uint8_t>(buffer_[1]) |
                             (static_cast<std::size_t>(static_cast<std::uint8_t>(buffer_[2])) << 8);
  // Judged on the header alone, so a garbage length is caught before waiting for a payload that
  // may never come.
  if ((tag != monitor::kFrameTag && tag != monitor::kRefusalTag) ||
      length > monitor::kMaxPayloadSize) {
    broken_ = true;
    return std::nullopt;
  }
  if (buffer_.size() < monitor::kHeaderSize + length) return std::nullopt;
  Message message{tag, buffer_.substr(monitor::kHeaderSize, length)};
  buffer_.erase(0, monitor::kHeaderSize + length);
  return message;
}

bool MonitorKeyReader::Feed(std::string_view bytes, std::deque<std::uint8_t>& keys) {
  for (const char c : bytes) {
    if (broken_) return false;
    const auto b = static_cast<std::uint8_t>(c);
    if (!tag_) {
      if (b != monitor::kKeyTag && b != monitor::kExtendedKeyTag) {
        broken_ = true;
        return false;
      }
      tag_ = b;
      continue;
    }
    // The 0 goes in together with its scan code, so a record cut after its tag adds nothing yet.
    if (*tag_ == monitor::kExtendedKeyTag) keys.push_back(0);
    keys.push_back(b);
    tag_.reset();
  }
  return !broken_;
}

}  // namespace morvek
