/*
 * Reads the opening of an rlogin connection and answers it. RloginReader is a state machine that
 * touches neither descriptor nor clock: its caller passes in each byte and the time.
 * ReadRloginHandshake drives it with poll and read until it leaves kReading, then sends one answer
 * for either outcome.
 */
#include "platform/rlogin_handshake.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace morvek {
namespace {

// Indexed by field_, so the order must match the choice of field in Feed.
const char* const kFieldNames[] = {"client user", "server user", "terminal type"};

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Writes what of `bytes` the connection takes; a client that has gone takes nothing.
void Answer(int fd, std::string_view bytes) {
  // A write may take only part of the bytes, so the rest is offered again.
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

RloginReader::State RloginReader::Refuse(std::string why) {
  state_ = State::kRefused;
  why_ = std::move(why);
  return state_;
}

RloginReader::State RloginReader::Feed(std::uint8_t byte, std::int64_t now_ms) {
  if (state_ != State::kReading) return state_;
  // The deadline goes first: a byte that comes too late is refused even if it would complete the
  // handshake.
  if (Wait(now_ms) != State::kReading) return state_;
  if (field_ < 0) {
    if (byte != 0) return Refuse("the rlogin handshake does not begin with a NUL byte");
    field_ = 0;
    return state_;
  }
  std::string& field = field_ == 0   ? handshake_.client_user
                       : field_ == 1 ? handshake_.server_user
                                     : handshake_.terminal;
  if (byte == 0) {
    // Empty fields are accepted: four NULs in a row, the leading one included, finish with three
    // empty strings.
    if (++field_ == 3) state_ = State::kDone;
    return state_;
  }
  // Tested after the NUL case, so a field of exactly 128 bytes can still be closed; a 129th byte
  // refuses it.
  if (field.size() == kRloginFieldMax) {
    return Refuse(std::string("the rlogin handshake's ") + kFieldNames[field_] +
                  " is longer than " + std::to_string(kRloginFieldMax) + " bytes");
  }
  field.push_back(static_cast<char>(byte));
  return state_;
}

RloginReader::State RloginReader::Wait(std::int64_t now_ms) {
  // With a start at 5000 the deadline is 15000, and a call at exactly 15000 already refuses.
  if (state_ == State::kReading && now_ms >= deadline_ms_) {
    return Refuse("no whole rlogin handshake within " + std::to_string(kRloginHandshakeMs / 1000) +
                  " seconds");
  }
  return state_;
}

RloginReader::State RloginReader::End() {
  if (state_ != State::kReading) return state_;
  return Refuse("the connection ended in the rlogin handshake");
}

std::int64_t RloginReader::MsLeft(std::int64_t now_ms) const {
  // Never negative, because poll would take a negative timeout as a wait without end.
  return std::max<std::int64_t>(0, deadline_ms_ - now_ms);
}

std::string RloginRefusal(std::string_view why) { return "\x01" + std::string(why) + ".\r\n"; }

std::optional<RloginHandshake> ReadRloginHandshake(int fd, int answer_fd, std::string& why) {
  RloginReader reader(SteadyMs());
  while (reader.state() == RloginReader::State::kReading) {
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(reader.MsLeft(SteadyMs())));
    if (ready < 0 && errno != EINTR) {
      reader.End();
      break;
    }
    // An interrupted poll lands here as well; Wait refuses only if the time is really up,
    // otherwise the loop polls again.
    if (ready <= 0) {
      reader.Wait(SteadyMs());
      continue;
    }
    std::uint8_t byte = 0;
    const ssize_t n = read(fd, &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      reader.End();
      break;
    }
    reader.Feed(byte, SteadyMs());
  }
  const bool done = reader.state() == RloginReader::State::kDone;
  // The accepted answer is a view with an explicit length of 1, so its NUL survives the copy into
  // a string.
  const std::string answer = done ? std::string(kRloginAccepted) : RloginRefusal(reader.why());
  Answer(answer_fd, answer);
  if (!done) {
    why = reader.why();
    return std::nullopt;
  }
  return reader.handshake();
}

}  // namespace morvek
