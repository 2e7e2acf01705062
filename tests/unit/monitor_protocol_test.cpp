/*
 * Pins down the bytes that pass between a node and its monitor, in both directions. Towards the
 * monitor, a marked screen is encoded, checked byte by byte, then decoded and applied to a second
 * screen that must come out equal. The message reader must cut such a stream into frames and
 * refusals however it is chopped up. Towards the node, the key reader turns key records into
 * keyboard bytes. Both readers must give up at the first thing they do not recognise.
 */
#include "monitor/monitor_protocol.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace morvek {
namespace {

// The cast keeps bytes such as 0xC4 from comparing as negative numbers, and at() throws on a short
// message where [] would read past its end.
std::uint8_t At(const std::string& bytes, std::size_t i) {
  return static_cast<std::uint8_t>(bytes.at(i));
}

// A screen with marks in the corners (the bottom-right one as a PC screen can hold it) and
// the cursor inside the status-bar window.
ScreenBuffer MarkedScreen() {
  ScreenBuffer s;
  s.PutCell(1, 1, {'A', 0x1E});
  s.PutCell(80, 1, {'B', 0x8C});
  s.PutCell(1, 25, {0xC4, 0x20});
  s.PutCell(80, 25, {'Z', 0x4F});
  s.SetWindow(1, 24, 80, 25);
  // GotoXY counts from the window's corner, so row 2 of a window starting at row 24 is row 25 of
  // the screen.
  s.GotoXY(7, 2);
  return s;
}

TEST(MonitorFrameTest, CarriesEveryCellRowByRowAndTheAbsoluteCursor) {
  const std::string frame = EncodeFrame(MarkedScreen());
  ASSERT_EQ(frame.size(), monitor::kFrameMessageSize);
  EXPECT_EQ(At(frame, 0), 'F');
  // The length is sent low byte first and leaves out the three header bytes: 4002 is 0x0FA2, so A2
  // comes before 0F.
  EXPECT_EQ(At(frame, 1) | (At(frame, 2) << 8), 80 * 25 * 2 + 2);
  // Two bytes a cell, character then attribute, after the header. Cell (80, 25) is number 1999
  // from 0 and starts at 3 + 3998 = 4001. The two cursor bytes follow at 4003 and 4004.
  const auto cell = [&](int col, int row) {
    return 3 + (static_cast<std::size_t>(row - 1) * 80 + static_cast<std::size_t>(col - 1)) * 2;
  };
  EXPECT_EQ(At(frame, cell(1, 1)), 'A');
  EXPECT_EQ(At(frame, cell(1, 1) + 1), 0x1E);
  EXPECT_EQ(At(frame, cell(80, 1)), 'B');
  EXPECT_EQ(At(frame, cell(1, 25)), 0xC4);
  EXPECT_EQ(At(frame, cell(80, 25) + 1), 0x4F);
  EXPECT_EQ(At(frame, cell(2, 1)), ' ');
  EXPECT_EQ(At(frame, cell(2, 1) + 1), 0x07);
  EXPECT_EQ(At(frame, frame.size() - 2), 7) << "cursor column";
  EXPECT_EQ(At(frame, frame.size() - 1), 25) << "cursor row, absolute";
}

TEST(MonitorFrameTest, AppliedFrameReproducesTheScreen) {
  const ScreenBuffer original = MarkedScreen();
  const std::string frame = EncodeFrame(original);
  const auto decoded = DecodeFramePayload(std::string_view(frame).substr(monitor::kHeaderSize));
  ASSERT_TRUE(decoded);
  ScreenBuffer copy;
  // A mark the original lacks: it disappears only if the frame's blank cells are written too.
  copy.PutCell(40, 12, {'x', 0x07});
  ApplyFrame(*decoded, copy);
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(copy.At(col, row).ch, original.At(col, row).ch) << col << "," << row;
      ASSERT_EQ(copy.At(col, row).attr, original.At(col, row).attr) << col << "," << row;
    }
  }
  // Turned back into absolute positions, the cursor can be compared whatever window the copy has.
  EXPECT_EQ(copy.WindowTop() + copy.WhereY() - 1, 25);
  EXPECT_EQ(copy.WindowLeft() + copy.WhereX() - 1, 7);
}

TEST(MonitorFrameTest, RejectsPayloadsOfTheWrongSizeOrWithTheCursorOffTheScreen) {
  std::string payload = EncodeFrame(ScreenBuffer()).substr(monitor::kHeaderSize);
  EXPECT_FALSE(DecodeFramePayload(payload.substr(1)));
  EXPECT_FALSE(DecodeFramePayload(payload + "x"));
  // Each pair puts one coordinate just outside its range, columns 1 to 80 and rows 1 to 25, and
  // keeps the other valid.
  for (const auto& [col, row] :
       std::vector<std::pair<int, int>>{{0, 1}, {81, 1}, {1, 0}, {1, 26}}) {
    payload[payload.size() - 2] = static_cast<char>(col);
    payload[payload.size() - 1] = static_cast<char>(row);
    EXPECT_FALSE(DecodeFramePayload(payload)) << col << "," << row;
  }
}

TEST(MonitorMessageReaderTest, SplitsMessagesHoweverTheBytesArrive) {
  const std::string stream = EncodeRefusal("busy") + EncodeFrame(MarkedScreen());
  MonitorMessageReader reader;
  std::vector<MonitorMessageReader::Message> got;
  // Feeding single bytes splits the headers as well as the payloads, and Next must give nothing
  // until a message is whole.
  for (const char c : stream) {
    reader.Feed(std::string_view(&c, 1));
    while (auto m = reader.Next()) got.push_back(*m);
  }
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].tag, 'R');
  EXPECT_EQ(got[0].payload, "busy");
  EXPECT_EQ(got[1].tag, 'F');
  EXPECT_EQ(got[1].payload.size(), monitor::kFramePayloadSize);
  EXPECT_FALSE(reader.partial());
}

TEST(MonitorMessageReaderTest, AnUnknownTagOrAnOversizedLengthBreaksTheStream) {
  // The lengths are given because the first string contains a zero byte. FF FF announces 65535
  // bytes, far more than a frame. The sound refusal behind the bad bytes must not be found, as the
  // reader may not try to pick up the stream again.
  for (const std::string& bad : {std::string("Q\x01\x00x", 4), std::string("F\xFF\xFF", 3)}) {
    MonitorMessageReader reader;
    reader.Feed(bad + EncodeRefusal("later"));
    EXPECT_FALSE(reader.Next());
    EXPECT_TRUE(reader.broken());
  }
}

TEST(MonitorKeyReaderTest, TurnsRecordsIntoKeyboardBytes) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    bool ok;
    std::vector<std::uint8_t> keys;
  };
  // K carries one key byte, and X carries a scan code that becomes 0 and the code. Keys before
  // garbage are kept, but the b behind ZZ is not delivered.
  const Case cases[] = {
      {"plain keys", {"KaK\r"}, true, {'a', 13}},
      {"Alt-C as 0 and its scan code", {"X\x2E"}, true, {0, 0x2E}},
      {"a key byte 0 is a key", {std::string("K\0", 2)}, true, {0}},
      {"a record split across reads", {"K", "aX", "\x48"}, true, {'a', 0, 0x48}},
      {"garbage after good keys", {"KaZZKb"}, false, {'a'}},
      {"garbage in a later read", {"Ka", "hello"}, false, {'a'}},
  };
  for (const Case& c : cases) {
    MonitorKeyReader reader;
    std::deque<std::uint8_t> keys;
    bool ok = true;
    // Feed stands before the && so that later chunks are still fed after a failure.
    for (const std::string& chunk : c.chunks) ok = reader.Feed(chunk, keys) && ok;
    EXPECT_EQ(ok, c.ok) << c.name;
    EXPECT_EQ(std::vector<std::uint8_t>(keys.begin(), keys.end()), c.keys) << c.name;
  }
}

}  // namespace
}  // namespace morvek
