#include "platform/telnet_layer.h"

#include <libtelnet.h>

#include <new>

namespace morvek {
namespace {

// What this side agrees to: us = the options we perform when asked (DO), him = the options we
// let the client perform (WILL). Everything else is refused by libtelnet.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

TelnetLayer::TelnetLayer() : telnet_(telnet_init(kOptions, &TelnetLayer::OnEvent, 0, this)) {
  if (telnet_ == nullptr) throw std::bad_alloc();
}

TelnetLayer::~TelnetLayer() { telnet_free(telnet_); }

void TelnetLayer::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  auto& layer = *static_cast<TelnetLayer*>(self);
  switch (event->type) {
    case TELNET_EV_SEND:
      if (layer.to_wire_ != nullptr) layer.to_wire_->append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_DATA:
      layer.TakeData(std::string_view(event->data.buffer, event->data.size));
      break;
    case TELNET_EV_DO:
      if (event->neg.telopt == TELNET_TELOPT_BINARY) layer.binary_out_ = true;
      break;
    case TELNET_EV_DONT:
      if (event->neg.telopt == TELNET_TELOPT_BINARY) layer.binary_out_ = false;
      break;
    case TELNET_EV_COMPRESS:
      if (event->compress.state != 0) layer.compressed_ = true;
      break;
    default:
      // Window size, terminal type, commands (interrupt, are-you-there, break), broken
      // sequences: taken out of the input and ignored.
      break;
  }
}

void TelnetLayer::TakeData(std::string_view data) {
  if (to_door_ == nullptr) return;
  for (const char c : data) {
    if (after_cr_ && (c == '\0' || c == '\n')) {
      after_cr_ = false;
      continue;
    }
    after_cr_ = c == '\r';
    to_door_->push_back(c);
  }
}

void TelnetLayer::Start(std::string& to_wire) {
  to_wire_ = &to_wire;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  to_wire_ = nullptr;
}

void TelnetLayer::Encode(std::string_view from_door, std::string& to_wire) {
  to_wire_ = &to_wire;
  if (binary_out_) {
    telnet_send(telnet_, from_door.data(), from_door.size());
  } else {
    // In the network virtual terminal's text a CR stands before LF or NUL.
    std::string text;
    text.reserve(from_door.size() + 16);
    for (std::size_t i = 0; i < from_door.size(); ++i) {
      text.push_back(from_door[i]);
      if (from_door[i] == '\r' && (i + 1 == from_door.size() || from_door[i + 1] != '\n')) {
        text.push_back('\0');
      }
    }
    telnet_send(telnet_, text.data(), text.size());
  }
  to_wire_ = nullptr;
}

void TelnetLayer::Decode(std::string_view from_wire, std::string& to_door, std::string& reply) {
  to_wire_ = &reply;
  to_door_ = &to_door;
  // libtelnet (built with zlib) inflates the rest of its input once a subnegotiation of
  // COMPRESS2 ends, whether the option was agreed or not, and a subnegotiation can only end
  // on the byte after an IAC. So each piece handed to it stops at such a byte: when one
  // begins a compressed stream, nothing of it has been inflated, and nothing ever is.
  std::size_t at = 0;
  while (at < from_wire.size() && !compressed_) {
    std::size_t end = from_wire.size();
    if (after_iac_) {
      end = at + 1;
    } else if (const std::size_t iac = from_wire.find('\xFF', at);
               iac != std::string_view::npos && iac + 1 < from_wire.size()) {
      end = iac + 2;
    }
    after_iac_ = from_wire[end - 1] == '\xFF';
    telnet_recv(telnet_, from_wire.data() + at, end - at);
    at = end;
  }
  to_wire_ = nullptr;
  to_door_ = nullptr;
}

}  // namespace morvek
