// The rlogin connection of a linked BBS: the handshake a byte at a time, on a real socket
// with what follows it left for the call, and the window-size messages taken out of the
// caller's keys wherever they fall across reads.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/rlogin_handshake.h"
#include "platform/rlogin_layer.h"

namespace morvek {
namespace {

using State = RloginReader::State;

const std::string kWhole("\0bbsuser\0[TST]Robin Hood\0ansi-bbs/38400\0", 40);

TEST(RloginReaderTest, TakesTheThreeFieldsAndNothingAfterThem) {
  RloginReader reader(0);
  for (std::size_t i = 0; i + 1 < kWhole.size(); ++i) {
    ASSERT_EQ(reader.Feed(static_cast<std::uint8_t>(kWhole[i]), 0), State::kReading) << i;
  }
  EXPECT_EQ(reader.Feed(0, 0), State::kDone);
  EXPECT_EQ(reader.handshake(), (RloginHandshake{"bbsuser", "[TST]Robin Hood", "ansi-bbs/38400"}));
  // The caller's first keys are not the handshake's.
  EXPECT_EQ(reader.Feed('x', 0), State::kDone);
  EXPECT_EQ(reader.Feed(0, 0), State::kDone);
  EXPECT_EQ(reader.handshake().terminal, "ansi-bbs/38400");
}

TEST(RloginReaderTest, RefusesWhatIsNotAWholeHandshakeInTime) {
  const std::string field(kRloginFieldMax, 'n');
  const struct {
    const char* name;
    std::string bytes;
    std::int64_t ms_per_byte;  // when each byte comes, one after another
    std::int64_t silence_ms;   // nothing more comes for this long after them (-1: the end)
    State state;
    const char* why;  // a part of the reason, when refused
  } cases[] = {
      {"fields of the longest length",
       std::string(1, '\0') + field + '\0' + field + '\0' + field + '\0', 0, 0, State::kDone, ""},
      {"empty fields are whole", std::string(4, '\0'), 0, 0, State::kDone, ""},
      {"no NUL first", std::string("bbsuser\0Robin\0ansi\0", 19), 0, 0, State::kRefused,
       "does not begin with a NUL"},
      {"the last NUL missing, the connection ended", kWhole.substr(0, kWhole.size() - 1), 0, -1,
       State::kRefused, "ended in the rlogin handshake"},
      {"the last NUL missing, the client silent", kWhole.substr(0, kWhole.size() - 1), 0,
       kRloginHandshakeMs, State::kRefused, "within 10 seconds"},
      {"an over-long server user", std::string("\0x\0", 3) + field + "n", 0, 0, State::kRefused,
       "server user is longer than 128 bytes"},
      {"an over-long terminal type", std::string("\0x\0y\0", 5) + field + "n", 0, 0,
       State::kRefused, "terminal type is longer than 128 bytes"},
      {"a slow client, each byte in time, the whole too late", kWhole, 300, 0, State::kRefused,
       "within 10 seconds"},
      {"a slow client done just in time", kWhole, (kRloginHandshakeMs - 1) / 39, 0, State::kDone,
       ""},
      {"nothing at all for 10 seconds", "", 0, kRloginHandshakeMs, State::kRefused,
       "within 10 seconds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RloginReader reader(1000);
    std::int64_t now = 1000;
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
      if (i > 0) now += c.ms_per_byte;
      reader.Feed(static_cast<std::uint8_t>(c.bytes[i]), now);
    }
    if (c.silence_ms < 0) {
      reader.End();
    } else {
      reader.Wait(now + c.silence_ms);
    }
    EXPECT_EQ(reader.state(), c.state);
    EXPECT_NE(reader.why().find(c.why), std::string::npos) << reader.why();
  }
}

TEST(RloginReaderTest, ARefusalIsTheLineRloginClientsShow) {
  EXPECT_EQ(RloginRefusal("no whole rlogin handshake within 10 seconds"),
            "\x01no whole rlogin handshake within 10 seconds.\r\n");
}

// The handshake arrives on a socket in pieces, with the caller's first keys right behind it:
// the reader takes the handshake only and answers with one NUL.
TEST(RloginReaderTest, ReadsFromASocketInPiecesAndLeavesTheRest) {
  const struct {
    const char* name;
    std::vector<std::string> pieces;
    bool taken;
    std::string answer;
  } cases[] = {
      {"split, keys behind it",
       {kWhole.substr(0, 1), kWhole.substr(1, 20), kWhole.substr(21) + "keys"},
       true,
       std::string(1, '\0')},
      {"refused at once",
       {"GET / HTTP/1.0\r\n\r\n"},
       false,
       "\x01the rlogin handshake does not begin with a NUL byte.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int s[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
    for (const std::string& piece : c.pieces) {
      ASSERT_EQ(write(s[0], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    }
    std::string why;
    const auto handshake = ReadRloginHandshake(s[1], s[1], why);
    EXPECT_EQ(handshake.has_value(), c.taken) << why;
    if (handshake) {
      EXPECT_EQ(handshake->server_user, "[TST]Robin Hood");
    }
    shutdown(s[1], SHUT_WR);
    std::string answer;
    char buffer[256];
    for (ssize_t n; (n = read(s[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
    EXPECT_EQ(answer, c.answer);
    if (c.taken) {
      shutdown(s[0], SHUT_WR);
      std::string rest;
      for (ssize_t n; (n = read(s[1], buffer, sizeof buffer)) > 0;) rest.append(buffer, n);
      EXPECT_EQ(rest, "keys");
    }
    close(s[0]);
    close(s[1]);
  }
}

// Two window-size messages, a lone 0xFF the caller typed, and bytes that begin like a message
// and are not one, cut into two reads at every place and also read a byte at a time.
TEST(RloginLayerTest, WindowSizeMessagesAreNeverTyped) {
  const std::string message("\xFF\xFFss\0\x19\0\x50\0\0\0\0", 12);
  const std::string stream = "ab" + message + "c" + message +
                             "\xFF"
                             "x\xFF\xFFsy\xFF\xFF"
                             "d";
  const std::string typed =
      "abc\xFF"
      "x\xFF\xFFsy\xFF\xFF"
      "d";
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    RloginLayer layer;
    std::string keys, reply;
    layer.Decode(stream.substr(0, cut), keys, reply);
    layer.Decode(stream.substr(cut), keys, reply);
    EXPECT_EQ(keys, typed) << "cut at " << cut;
    EXPECT_EQ(reply, "");
  }
  RloginLayer layer;
  std::string keys, reply;
  for (char c : stream) layer.Decode(std::string(1, c), keys, reply);
  EXPECT_EQ(keys, typed);
  // On the way out every byte passes as it is.
  std::string out;
  layer.Encode(std::string("\0\xFF\x1b[2J", 6), out);
  EXPECT_EQ(out, std::string("\0\xFF\x1b[2J", 6));
}

}  // namespace
}  // namespace morvek
