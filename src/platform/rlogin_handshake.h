// The opening of an rlogin connection (RFC 1282), as a BBS's rlogin client sends it to a
// door server: a NUL byte, then the client user, the server user and the terminal type with
// its speed, each ended by a NUL. The server answers with one NUL byte; from then on the
// connection is an 8-bit stream both ways (rlogin_layer.h takes the client's window-size
// messages out of it).
//
// How to use: feed the client's bytes as they come, with the time of each, until the reader
// is done or has refused; then answer:
//
//   RloginReader reader(now_ms);
//   while (reader.state() == RloginReader::State::kReading) {
//     ...read a byte..., reader.Feed(byte, now_ms) (or reader.Wait(now_ms) when none came)
//   }
//   write(fd, reader.state() == kDone ? kRloginAccepted : RloginRefusal(reader.why()));
//
// or let ReadRloginHandshake do that on a connection's descriptor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvek {

struct RloginHandshake {
  std::string client_user;  // the caller's name on the client's side (a password, for some)
  std::string server_user;  // the name he logs in as here: "[TAG]Name" from a BBS
  std::string terminal;     // "ansi-bbs/38400", or "xtrn=CODE" naming the game wanted

  friend bool operator==(const RloginHandshake&, const RloginHandshake&) = default;
};

// The most bytes a field may have, its NUL aside.
inline constexpr std::size_t kRloginFieldMax = 128;
// How long a client has for its whole handshake, from the connection's start.
inline constexpr std::int64_t kRloginHandshakeMs = 10000;
// The server's answer to a handshake it takes.
inline constexpr std::string_view kRloginAccepted{"\0", 1};

class RloginReader {
 public:
  enum class State { kReading, kDone, kRefused };

  // A connection that began at `start_ms` (of any steady clock the caller keeps).
  explicit RloginReader(std::int64_t start_ms) : deadline_ms_(start_ms + kRloginHandshakeMs) {}

  // Takes the next byte the client sent, which came at `now_ms`. Nothing is taken once the
  // reader is done or has refused: what follows the handshake is the caller's.
  State Feed(std::uint8_t byte, std::int64_t now_ms);
  // Nothing more came by `now_ms`: refuses once the time is up.
  State Wait(std::int64_t now_ms);
  // The client closed the connection before its handshake was whole.
  State End();

  State state() const { return state_; }
  // Milliseconds left of the handshake's time at `now_ms` (0 once it is up).
  std::int64_t MsLeft(std::int64_t now_ms) const;
  // The fields once done.
  const RloginHandshake& handshake() const { return handshake_; }
  // What was wrong, once refused: for the sysop's log and the client.
  const std::string& why() const { return why_; }

 private:
  State Refuse(std::string why);

  std::int64_t deadline_ms_;
  State state_ = State::kReading;
  int field_ = -1;  // -1 before the leading NUL, then 0, 1, 2 for the three fields
  RloginHandshake handshake_;
  std::string why_;
};

// The bytes that refuse a handshake, as rlogin servers send them: 0x01, then the reason on
// a line of its own, which an rlogin client shows its user.
std::string RloginRefusal(std::string_view why);

// Reads the handshake from descriptor `fd`, a byte at a time so that nothing after it is
// taken, and answers it on `answer_fd`: one NUL when it is whole, the refusal otherwise.
// Nothing, with `why` set, when it was refused.
std::optional<RloginHandshake> ReadRloginHandshake(int fd, int answer_fd, std::string& why);

}  // namespace morvek
