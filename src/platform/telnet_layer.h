// The telnet caller: a telnet client on a raw connection (socat, inetd, a systemd socket),
// spoken to through libtelnet.
//
// How to use: push a TelnetLayer on a WireStack (wire.h) as the layer nearest the
// connection; the stack's Start() sends the opening negotiation. Alone:
//
//   TelnetLayer telnet;
//   std::string to_client, keys;
//   telnet.Start(to_client);                       // WILL ECHO, WILL SGA, binary both ways
//   telnet.Encode("\xFF", to_client);              // IAC IAC
//   telnet.Decode(received, keys, to_client);      // options removed, replies in to_client
//
// The client is put in character mode with the server's echo (WILL ECHO, WILL SUPPRESS-GO-
// AHEAD) and binary both ways; window size and terminal type are accepted and ignored, every
// other option refused. Every command and option sequence is taken out of the input; CR NUL
// and CR LF from the client arrive as one CR (Enter). A client that begins a compressed
// stream ends the call (Broken()); nothing it sends is inflated. On the way out 0xFF is
// doubled, and a client that refused binary gets a lone CR as CR NUL.
#pragma once

#include <string>
#include <string_view>

#include "platform/wire.h"

struct telnet_t;
union telnet_event_t;

namespace morvek {

class TelnetLayer : public WireLayer {
 public:
  TelnetLayer();
  ~TelnetLayer() override;
  TelnetLayer(const TelnetLayer&) = delete;
  TelnetLayer& operator=(const TelnetLayer&) = delete;

  void Start(std::string& to_wire) override;
  void Encode(std::string_view from_door, std::string& to_wire) override;
  void Decode(std::string_view from_wire, std::string& to_door, std::string& reply) override;
  // The client has begun a compressed stream (IAC SB COMPRESS2 IAC SE), which the door
  // never offers and never inflates: the call ends.
  bool Broken() const override { return compressed_; }

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void TakeData(std::string_view data);

  telnet_t* telnet_;
  // Where libtelnet's output and data go during the current call.
  std::string* to_wire_ = nullptr;
  std::string* to_door_ = nullptr;
  bool after_cr_ = false;    // the last byte to the door was CR
  bool binary_out_ = false;  // the client takes binary from us
  bool after_iac_ = false;   // the last byte handed to libtelnet was 0xFF
  bool compressed_ = false;  // libtelnet would inflate from here on
};

}  // namespace morvek
