// A caller's telnet program on libtelnet, on a connection to the door: it agrees to the
// server's echo, suppress-go-ahead and binary, and, when told to, offers its window size and
// terminal type as full telnet programs do.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// libtelnet.h leaves size_t to those who include it.
#include <libtelnet.h>

namespace morvek::e2e {

class TelnetClient {
 public:
  enum class Offers { kNothing, kWindowSizeAndTerminalType };

  // Takes the connection `fd` (-1 when none could be made) and closes it when it goes.
  explicit TelnetClient(int fd, Offers offers = Offers::kNothing);
  // A connection to `address`, tried for a few seconds while nothing listens there yet.
  explicit TelnetClient(const sockaddr_in& address, Offers offers = Offers::kNothing);
  ~TelnetClient();
  TelnetClient(const TelnetClient&) = delete;
  TelnetClient& operator=(const TelnetClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  // What the server sent, its telnet commands taken out.
  const std::string& seen() const { return seen_; }
  // Whether the server sent `type` (TELNET_EV_WILL, _WONT, _DO, _DONT) for `option`.
  bool Negotiated(telnet_event_type_t type, int option) const;

  // Reads until the text after the previous wait contains `text`, or the server closes, or
  // `limit` passes; then types `keys`.
  bool Await(const std::string& text, const std::string& keys = "",
             std::chrono::seconds limit = std::chrono::seconds(20));
  // Reads what comes until the server closes the connection; false when `limit` passes.
  bool AwaitClose(std::chrono::seconds limit = std::chrono::seconds(20));
  // Typed keys, Enter (CR) sent as CR NUL as telnet programs send it, IAC doubled.
  void Type(std::string_view keys);
  // Typed bytes as they are (CR LF stays CR LF), IAC doubled.
  void TypeRaw(std::string_view bytes);
  void ReportWindowSize(int columns, int rows);
  void HangUp();

 private:
  // One poll and read; false once the connection is closed.
  bool Read(int wait_ms);
  static void OnEvent(telnet_t*, telnet_event_t* event, void* self);

  int fd_ = -1;
  telnet_t* telnet_ = nullptr;
  std::string seen_;
  std::size_t from_ = 0;
  std::vector<std::pair<int, int>> negotiations_;  // (WILL/WONT/DO/DONT, option) received
};

}  // namespace morvek::e2e
