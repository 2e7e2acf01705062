// The layers between the door's CP437 bytes and the caller's connection, and a comm port
// whose caller stops reading.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "text/cp437.h"
#include "platform/stdio_port.h"
#include "platform/telnet_layer.h"
#include "platform/utf8_layer.h"
#include "platform/wire.h"
#include "support/compressed.h"
#include "support/pipe_pair.h"

namespace morvek {
namespace {

using namespace std::chrono_literals;

// A fresh layer for each call, so no half-read character carries over from one case to the next.
std::string EncodeUtf8(std::string_view cp437) {
  Utf8Layer layer;
  std::string out;
  layer.Encode(cp437, out);
  return out;
}

std::string DecodeUtf8(std::string_view utf8) {
  Utf8Layer layer;
  std::string out, reply;
  layer.Decode(utf8, out, reply);
  // Decoding UTF-8 never calls for an answer to the caller, unlike the telnet layer, which shares
  // the same Decode signature.
  EXPECT_EQ(reply, "");
  return out;
}

TEST(Utf8LayerTest, OutgoingBytesBecomeTheirGlyphsAndControlsStay) {
  struct Case {
    const char* cp437;
    const char* utf8;
  };
  // Some literals are split because a hex escape takes in every hex digit that follows: "\x1E8"
  // would be one escape. 0xFF is the no-break space, U+00A0, which is C2 A0 in UTF-8. The last row
  // shows that ESC stays a control, so cursor and colour sequences survive.
  const Case cases[] = {
      {"\x1E" "8" "\x1F" "2", "▲8▼2"},            // the main menu's arrows
      {"\x10\x11\x01\x0F", "►◄☺☼"},              // other glyphs of the control range
      {"\xDA\xC4\xBF\xDB\xB0", "┌─┐█░"},
      {"\x7F\x82\xFF", "⌂é\xC2\xA0"},
      {"\r\n\b\a", "\r\n\b\a"},                  // what a terminal acts on stays a control
      {"\033[2J\033[H\033[1;33m\033[23;1f", "\033[2J\033[H\033[1;33m\033[23;1f"},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeUtf8(c.cp437), c.utf8) << c.utf8;
}

TEST(Utf8LayerTest, EveryPrintableByteComesBackAsItself) {
  for (int b = 0x20; b < 0x100; ++b) {
    if (b == 0x7F) continue;  // the house glyph is not a key
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(DecodeUtf8(EncodeUtf8(one)), one) << b;
  }
}

TEST(Utf8LayerTest, TypedCharactersArriveAsCp437OrNotAtAll) {
  struct Case {
    std::string utf8;
    std::string cp437;
  };
  // A broken sequence costs only its own bytes. In "\xE2\x96" followed by "\xC3\xA9" the first
  // character lacks its third byte and is dropped, and the new lead byte starts an é that arrives
  // as 0x82. C0 A9 would work out to 0x29, a ')', but a form longer than needed is not accepted.
  const Case cases[] = {
      {"é", "\x82"},
      {"Ré\r", "R\x82\r"},
      {"ÉÑ½", "\x90\xA5\xAB"},
      {"€x", "x"},                                // no CP437 glyph
      {"☺♪◘→", ""},                               // glyphs of the control range: never keys
      {"😀a", "a"},                               // outside the BMP
      {"\x7F\033[A\x08", "\x7F\033[A\x08"},       // DEL, a cursor key, BS: as typed
      {"\xC0\xA9\xE0\x80\xAF", ""},               // overlong forms of ')' and '/'
      {"\xED\xA0\x80", ""},                       // a surrogate
      {"\x80\xBF" "a", "a"},                      // stray continuation bytes
      {"\xC3" "a", "a"},                          // cut short: the next byte still counts
      {"\xE2\x96" "\xC3\xA9", "\x82"},
      {"\xFE\xFF", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.utf8), c.cp437) << c.utf8;
}

TEST(Utf8LayerTest, ACharacterSplitAcrossReadsArrivesWhole) {
  // One layer for all the parts: it has to remember the unfinished character between calls. E2 96
  // 88 is the full block, 0xDB, and C3 A9 is é, 0x82.
  Utf8Layer layer;
  std::string out, reply;
  for (const char* part : {"\xE2", "\x96", "\x88", "a\xC3", "\xA9"}) layer.Decode(part, out, reply);
  EXPECT_EQ(out, "\xDB" "a\x82");
}

// Telnet commands by name, for readable cases.
const std::string kIac = "\xFF";
// An option command is three bytes: IAC, the verb, the option number.
std::string Cmd(unsigned char verb, unsigned char option) {
  return kIac + static_cast<char>(verb) + static_cast<char>(option);
}
constexpr unsigned char kWill = 251, kWont = 252, kDo = 253, kDont = 254;
constexpr unsigned char kBinary = 0, kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31,
                        kLinemode = 34;
// A window size report: IAC SB and option 31, width 0x0050 = 80, height 0x0018 = 24, then IAC SE.
// The explicit length keeps the zero bytes. It uses kIac at start-up, so it must stay below it in
// this file.
const std::string kNawsReport = kIac + "\xFA\x1F" + std::string("\x00\x50\x00\x18", 4) + kIac + "\xF0";

TEST(TelnetLayerTest, OpensWithCharacterModeAndBinaryBothWays) {
  TelnetLayer telnet;
  std::string out;
  telnet.Start(out);
  // Offering to echo and to suppress go-ahead makes clients send each key at once rather than
  // whole lines. Binary is agreed per direction: WILL covers the door's output, DO the client's
  // input.
  EXPECT_EQ(out, Cmd(kWill, kEcho) + Cmd(kWill, kSga) + Cmd(kDo, kSga) + Cmd(kWill, kBinary) +
                     Cmd(kDo, kBinary));
}

TEST(TelnetLayerTest, InputLosesEveryOptionSequenceAndAnswersWhatItMust) {
  struct Case {
    std::string from_client;
    std::string to_door;
    std::string reply;
  };
  const std::string nul(1, '\0');
  // A doubled IAC is one data byte 0xFF. In the last row CR NUL and CR LF each become a single CR;
  // of CR CR LF the first CR stands alone and the other pair gives one more; the final LF has no
  // CR before it and stays. That makes four CRs and an LF.
  const Case cases[] = {
      {"mer" + kNawsReport + "lin", "merlin", ""},
      {Cmd(kWill, kNaws) + Cmd(kWill, kTtype), "", Cmd(kDo, kNaws) + Cmd(kDo, kTtype)},
      {Cmd(kWill, kLinemode) + "x", "x", Cmd(kDont, kLinemode)},
      {Cmd(kDo, 5) + "y", "y", Cmd(kWont, 5)},  // an option we do not have
      {kIac + "\xFA\x18" + nul + "xterm" + kIac + "\xF0", "", ""},  // terminal type told
      {kIac + "\xF4" + kIac + "\xF6" + kIac + "\xF3" + "z", "z", ""},  // IP, AYT, BRK
      {"a" + kIac + kIac + "b", "a\xFF" "b", ""},
      {"\r" + nul + "\r\n" + "\r\r\n" + "\n", "\r\r\r\r\n", ""},
  };
  for (const Case& c : cases) {
    TelnetLayer telnet;
    // The opening offers go to a string of their own, so reply holds just the answers to this
    // case's input.
    std::string start;
    telnet.Start(start);
    std::string door, reply;
    telnet.Decode(c.from_client, door, reply);
    EXPECT_EQ(door, c.to_door) << ::testing::PrintToString(c.from_client);
    EXPECT_EQ(reply, c.reply) << ::testing::PrintToString(c.from_client);
  }
}

TEST(TelnetLayerTest, SequencesSplitAcrossReadsAreStillRemoved) {
  TelnetLayer telnet;
  std::string door, reply;
  const std::string input = "ab" + kNawsReport + "c\r\nd\r" + std::string(1, '\0') + "e";
  // One byte per call is the hardest split: the layer must remember its place inside a command,
  // inside the size report, and after a CR whose LF or NUL comes later.
  for (char c : input) telnet.Decode(std::string(1, c), door, reply);
  EXPECT_EQ(door, "abc\rd\re");
}

// libtelnet inflates what follows a client's IAC SB COMPRESS2 IAC SE; the door never offered
// compression, so such a client ends the call, and not one byte of his stream is inflated
// (a few kilobytes of it make megabytes of keys). However the marker arrives, the keys before
// it still count and nothing after it does.
TEST(TelnetLayerTest, ACompressedStreamEndsTheCallUninflated) {
  const std::string stream = testing::Deflated(std::string(1 << 20, 'k') + "\r");
  const std::string marker = kIac + "\xFA\x56" + kIac + "\xF0";
  struct Case {
    const char* name;
    std::string input;
    std::size_t piece;  // the size of each read; 0 for all in one
    std::string keys;   // what the door reads before the marker
  };
  const Case cases[] = {
      {"in one read", "ab" + marker + stream, 0, "ab"},
      {"a byte a read", "ab" + marker + stream.substr(0, 64), 1, "ab"},
      {"reads of 3", "ab" + marker + stream.substr(0, 64), 3, "ab"},
      {"the subnegotiation broken off by a command",
       "ab" + kIac + "\xFA\x56" + kIac + "\xF1" + stream, 0, "ab"},
      {"after option talk", Cmd(kWill, 86) + "a" + kIac + kIac + "b" + marker + stream, 0,
       "a\xFF" "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TelnetLayer telnet;
    std::string door, reply;
    const std::size_t piece = c.piece == 0 ? c.input.size() : c.piece;
    for (std::size_t at = 0; at < c.input.size(); at += piece) {
      telnet.Decode(std::string_view(c.input).substr(at, piece), door, reply);
    }
    EXPECT_TRUE(telnet.Broken());
    EXPECT_EQ(door.find('k'), std::string::npos) << door.size() << " keys: inflated";
    EXPECT_EQ(door, c.keys);
    telnet.Decode("more", door, reply);
    EXPECT_EQ(door.find("more"), std::string::npos) << "nothing is read after it";
  }
  // The same bytes as data (an escaped IAC, then 0xFA and 'V') are keys like any other.
  TelnetLayer telnet;
  std::string door, reply;
  telnet.Decode(kIac + kIac + "\xFA\x56" + kIac + kIac + "\xF0", door, reply);
  EXPECT_FALSE(telnet.Broken());
  EXPECT_EQ(door, "\xFF\xFA\x56\xFF\xF0");
}

TEST(TelnetLayerTest, OutputDoublesIacAndKeepsCrApartOnlyInTextMode) {
  TelnetLayer telnet;
  std::string out;
  telnet.Encode("a\rb\r\n\xFF", out);
  // In text mode a CR not followed by LF gets a NUL after it, while CR LF passes as it is. The
  // length of 8 counts that NUL, at which a plain literal would end.
  EXPECT_EQ(out, std::string("a\r\0b\r\n\xFF\xFF", 8)) << "before the client takes binary";
  std::string door, reply;
  // The client's DO answers the WILL BINARY sent by a door; from here on a lone CR goes out
  // unpadded. IAC is doubled in both modes.
  telnet.Decode(Cmd(kDo, kBinary), door, reply);
  out.clear();
  telnet.Encode("a\rb\r\n\xFF\xFF", out);
  EXPECT_EQ(out, "a\rb\r\n\xFF\xFF\xFF\xFF");
}

TEST(WireStackTest, Utf8InsideTelnet) {
  auto wire = MakeWire({.telnet = true, .utf8 = true});
  std::string out;
  wire->Start(out);
  std::string door;
  wire->Decode(Cmd(kDo, kBinary) + "\xC3" + kNawsReport + "\xA9\r\n", door, out);
  EXPECT_EQ(door, "\x82\r");
  out.clear();
  wire->Encode("\033[40;37m\xFF\x1E", out);
  EXPECT_EQ(out, "\033[40;37m\xC2\xA0▲") << "the NBSP glyph holds no IAC";
}

using testing::PipePair;
using testing::SendAll;

TEST(WirePortTest, Utf8PortWritesOneBufferAndReadsCp437) {
  PipePair pipes;
  StdioPort port(pipes.to_game[0], pipes.from_game[1]);
  port.SetWire(MakeWire({.telnet = false, .utf8 = true}));
  ASSERT_TRUE(port.Open());
  std::string screen = "\033[40m\033[2J\033[H\033[37m";
  for (int i = 0; i < 40; ++i) screen += "\x1E\xDB\xB1 line \xC4\xC4\r\n";
  SendAll(port, screen);
  port.Flush();
  EXPECT_EQ(port.WriteCalls(), 1u);
  EXPECT_EQ(pipes.ReadSent(), EncodeUtf8(screen));

  ASSERT_EQ(write(pipes.to_game[1], "\xC3", 1), 1);
  EXPECT_FALSE(port.ByteWaiting()) << "half a character is no key yet";
  ASSERT_EQ(write(pipes.to_game[1], "\xA9q", 2), 2);
  ASSERT_TRUE(port.ByteWaiting());
  EXPECT_EQ(port.ReceiveByte(), 0x82);
  EXPECT_EQ(port.ReceiveByte(), 'q');
}

TEST(WirePortTest, NoWireIsByteTransparent) {
  PipePair pipes;
  StdioPort port(pipes.to_game[0], pipes.from_game[1]);
  ASSERT_TRUE(port.Open());
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  SendAll(port, all);
  port.Flush();
  EXPECT_EQ(pipes.ReadSent(), all);
  ASSERT_EQ(write(pipes.to_game[1], all.data(), all.size()), 256);
  std::string got;
  while (got.size() < all.size() && port.ByteWaiting()) got += static_cast<char>(port.ReceiveByte());
  EXPECT_EQ(got, all);
}

// A caller whose side never reads: a pipe, a socket pair (socat's EXEC) and a pty (a BBS).
struct NeverReads {
  const char* kind;
  int game_fd = -1;    // the game writes (and reads) here
  int caller_fd = -1;  // nobody reads this
};

// The caller owns both descriptors of each channel and closes them. The game's side is the write
// end of the pipe, one end of the socket pair, or the slave of the pty.
std::vector<NeverReads> Channels() {
  std::vector<NeverReads> channels;
  int p[2];
  EXPECT_EQ(pipe(p), 0);
  channels.push_back({"pipe", p[1], p[0]});
  int s[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  channels.push_back({"socket pair", s[0], s[1]});
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  EXPECT_EQ(grantpt(master), 0);
  EXPECT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  EXPECT_GE(slave, 0);
  channels.push_back({"pty", slave, master});
  return channels;
}

TEST(StalledCallerTest, AWriteThatCannotGoOnEndsTheCarrier) {
  // 256 KiB is more than a Linux pipe holds by default (64 KiB), so a flush with no reader cannot
  // finish and has to give up.
  const std::string screen(256 * 1024, 'x');
  for (const NeverReads& c : Channels()) {
    for (const bool past_time : {false, true}) {
      // A new port for each round on the same descriptor, which the port leaves open. A lost
      // carrier is not regained, so the old port could not be used again.
      StdioPort port(-1, c.game_fd, false);
      ASSERT_TRUE(port.Open());
      if (past_time) {
        // With no time left the wait must end on that account alone.
        port.SetTimeLeft(0);  // the stall limit is the full minute here
      } else {
        port.SetStallLimit(300ms);
      }
      SendAll(port, screen);
      port.Flush();
      EXPECT_FALSE(port.CarrierPresent()) << c.kind << past_time;
      EXPECT_TRUE(port.Stalled()) << c.kind << past_time;
      const std::uint64_t writes = port.WriteCalls();
      SendAll(port, "more");
      port.Flush();
      EXPECT_EQ(port.WriteCalls(), writes) << "nothing more is written to a stalled caller";
      // Make room for the next round.
      SCOPED_TRACE(c.kind);
      // Non-blocking mode makes the read loop end once the channel is empty. Without it the last
      // read would wait for data that never comes.
      fcntl(c.caller_fd, F_SETFL, O_NONBLOCK);
      char buffer[65536];
      while (read(c.caller_fd, buffer, sizeof buffer) > 0) {
      }
    }
    close(c.game_fd);
    close(c.caller_fd);
  }
}

TEST(StalledCallerTest, ASlowReaderKeepsTheCarrier) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  // Both are shared between the reader thread and the test without a lock, hence atomic.
  std::atomic<std::size_t> read_total = 0;
  std::atomic<bool> stop = false;
  std::thread reader([&] {
    char buffer[2048];
    while (!stop) {
      pollfd p{s[1], POLLIN, 0};
      // The short timeout brings the loop back to check stop even when no data arrives.
      if (poll(&p, 1, 20) > 0) {
        const ssize_t n = read(s[1], buffer, sizeof buffer);
        if (n > 0) read_total += static_cast<std::size_t>(n);
      }
      std::this_thread::sleep_for(2ms);
    }
  });
  const std::string screen(1024 * 1024, 'x');
  {
    StdioPort port(-1, s[0], false);
    ASSERT_TRUE(port.Open());
    // 1 MiB in reads of at most 2 KiB takes 512 or more rounds, each with a 2 ms pause, so the
    // flush lasts over a second and has to wait for room many times. As long as the reader keeps
    // making progress, none of those waits may count as a stall.
    port.SetStallLimit(3s);  // far more than a read of 2 KB takes
    SendAll(port, screen);
    port.Flush();
    EXPECT_TRUE(port.CarrierPresent());
    EXPECT_FALSE(port.Stalled());
  }
  while (read_total < screen.size()) std::this_thread::sleep_for(5ms);
  // Set only after the last byte has been counted. The port is gone by then, but what it wrote
  // stays readable in the socket; stopping earlier could leave part of it unread.
  stop = true;
  reader.join();
  EXPECT_EQ(read_total, screen.size());
  close(s[0]);
  close(s[1]);
}


// A caller who types far ahead of the door (a paste, a flood): the port reads no more than
// its queue holds, the rest waits on his side, and every key arrives in order through each
// kind of wire, split across reads however the kernel splits them.
TEST(WirePortTest, KeysTypedFarAheadAllArrive) {
  struct Case {
    const char* name;
    WireOptions wire;
    std::string typed_unit;  // what the caller sends, over and over
    std::string keys_unit;   // what the door reads of it
  };
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
  const Case cases[] = {
      {"plain", {}, all_bytes, all_bytes},
      {"telnet", {.telnet = true}, "name\r" + std::string(1, '\0') + kIac + "\xF1" + kIac + kIac,
       "name\r\xFF"},
      {"UTF-8", {.utf8 = true}, "Ré ▓\r", "R\x82 \xB2\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string typed, keys;
    while (keys.size() < 600 * 1024) {
      typed += c.typed_unit;
      keys += c.keys_unit;
    }
    int s[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
    std::thread caller([&] {
      for (std::size_t done = 0; done < typed.size();) {
        const std::size_t chunk = std::min<std::size_t>(7001, typed.size() - done);
        const ssize_t n = write(s[1], typed.data() + done, chunk);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
    });
    std::string got;
    {
      StdioPort port(s[0], s[0], false);
      port.SetWire(MakeWire(c.wire));
      ASSERT_TRUE(port.Open());
      while (got.size() < keys.size() && port.CarrierPresent()) {
        got += static_cast<char>(port.ReceiveByte());
      }
    }
    caller.join();
    EXPECT_TRUE(got == keys) << got.size() << " of " << keys.size() << " keys";
    close(s[0]);
    close(s[1]);
  }
}

// A telnet client that asks and asks (each refused option earns a reply) and reads none of
// the answers: the answers are written as they pile up, so the stall rule ends the call
// instead of the node keeping them all.
TEST(WirePortTest, AnswersNobodyReadsStallTheCall) {
  int s[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  fcntl(s[1], F_SETFL, O_NONBLOCK);
  std::string asks;
  while (asks.size() < 64 * 1024) asks += Cmd(kWill, 99);
  StdioPort port(s[0], s[0], false);
  port.SetWire(MakeWire({.telnet = true}));
  port.SetStallLimit(300ms);
  ASSERT_TRUE(port.Open());
  std::size_t sent = 0;
  const auto give_up = std::chrono::steady_clock::now() + 20s;
  while (port.CarrierPresent() && std::chrono::steady_clock::now() < give_up) {
    const ssize_t n = write(s[1], asks.data(), asks.size());
    if (n > 0) sent += static_cast<std::size_t>(n);
    while (port.ByteWaiting()) port.ReceiveByte();
  }
  EXPECT_TRUE(port.Stalled()) << sent << " bytes of requests taken";
  close(s[0]);
  close(s[1]);
}

}  // namespace
}  // namespace morvek
