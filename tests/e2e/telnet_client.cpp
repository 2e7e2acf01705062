/*
 * Plays the caller's end of a telnet connection through libtelnet. Bytes from the server pass from
 * Read through telnet_recv into OnEvent, which collects the text in seen_ and the option commands
 * in negotiations_. Keys and option replies come back into OnEvent as send events and are written
 * to the socket there. There is no thread of its own: the server's bytes are taken in while Await
 * or AwaitClose runs.
 */
#include "e2e/telnet_client.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "e2e/door_host.h"

namespace morvek::e2e {
namespace {

// Each row gives an option, the answer for this side and the answer to the server's side: for
// echo, WONT echo here, but DO let the server echo. The row with -1 ends the table, which carries
// no length.
const telnet_telopt_t kAgreed[] = {{TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
                                   {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
                                   {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
                                   {-1, 0, 0}};
const telnet_telopt_t kAgreedAndOffered[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},  {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT}, {-1, 0, 0},
};

}  // namespace

TelnetClient::TelnetClient(int fd, Offers offers)
    : fd_(fd),
      telnet_(telnet_init(offers == Offers::kNothing ? kAgreed : kAgreedAndOffered, &OnEvent, 0,
                          this)) {
  // telnet_negotiate sends at once through OnEvent, which uses fd_ and telnet_, so the offers wait
  // until both are set.
  if (offers == Offers::kWindowSizeAndTerminalType) {
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_NAWS);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_TTYPE);
  }
}

TelnetClient::TelnetClient(const sockaddr_in& address, Offers offers)
    : TelnetClient(ConnectSoon(address), offers) {}

TelnetClient::~TelnetClient() {
  HangUp();
  telnet_free(telnet_);
}

// Searches everything received so far, so a later WONT does not hide an earlier WILL.
bool TelnetClient::Negotiated(telnet_event_type_t type, int option) const {
  return std::find(negotiations_.begin(), negotiations_.end(), std::pair<int, int>(type, option)) !=
         negotiations_.end();
}

bool TelnetClient::Await(const std::string& text, const std::string& keys,
                         std::chrono::seconds limit) {
  const auto deadline = SteadyClock::now() + limit;
  std::size_t at;
  // Searches before it reads, so text that came in during an earlier wait counts even if the
  // server has closed since.
  while ((at = seen_.find(text, from_)) == std::string::npos) {
    if (SteadyClock::now() > deadline || !Read(50)) return false;
  }
  // Moving past the match lets the same prompt be awaited twice; after a failed wait from_ stays
  // and no keys are typed.
  from_ = at + text.size();
  Type(keys);
  return true;
}

bool TelnetClient::AwaitClose(std::chrono::seconds limit) {
  const auto deadline = SteadyClock::now() + limit;
  while (SteadyClock::now() < deadline) {
    if (!Read(50)) return true;
  }
  return false;
}

void TelnetClient::Type(std::string_view keys) {
  std::string wire;
  // The length 2 is needed: without it the string would end at the NUL. "y\r" goes out as y, CR,
  // NUL.
  for (char c : keys) wire += c == '\r' ? std::string("\r\0", 2) : std::string(1, c);
  TypeRaw(wire);
}

void TelnetClient::TypeRaw(std::string_view bytes) {
  if (!bytes.empty()) telnet_send(telnet_, bytes.data(), bytes.size());
}

void TelnetClient::ReportWindowSize(int columns, int rows) {
  // The high bytes are fixed at 0, so each measure must fit one byte: 80 by 25 is sent as 0, 80,
  // 0, 25.
  const char size[4] = {0, static_cast<char>(columns), 0, static_cast<char>(rows)};
  telnet_subnegotiation(telnet_, TELNET_TELOPT_NAWS, size, sizeof size);
}

void TelnetClient::HangUp() {
  if (fd_ >= 0) close(fd_);
  // The -1 makes a second call harmless, as when the destructor follows a HangUp; the number could
  // by then belong to another open file.
  fd_ = -1;
}

bool TelnetClient::Read(int wait_ms) {
  if (fd_ < 0) return false;
  pollfd p = {fd_, POLLIN, 0};
  // A quiet interval returns true, so callers can take false to mean closed and watch their own
  // deadline.
  if (poll(&p, 1, wait_ms) <= 0) return true;
  char buffer[4096];
  const ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n <= 0) return false;
  telnet_recv(telnet_, buffer, static_cast<std::size_t>(n));
  return true;
}

void TelnetClient::OnEvent(telnet_t*, telnet_event_t* event, void* self_pointer) {
  auto& self = *static_cast<TelnetClient*>(self_pointer);
  switch (event->type) {
    case TELNET_EV_DATA:
      self.seen_.append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_SEND:
      // write may take only part of the bytes, so the loop goes on from where it stopped; a
      // failure hangs up, which later Read calls report as closed.
      for (std::size_t done = 0; self.fd_ >= 0 && done < event->data.size;) {
        const ssize_t n = write(self.fd_, event->data.buffer + done, event->data.size - done);
        if (n <= 0) {
          self.HangUp();
          break;
        }
        done += static_cast<std::size_t>(n);
      }
      break;
    case TELNET_EV_WILL:
    case TELNET_EV_WONT:
    case TELNET_EV_DO:
    case TELNET_EV_DONT:
      self.negotiations_.emplace_back(event->type, event->neg.telopt);
      break;
    default:
      break;
  }
}

}  // namespace morvek::e2e
