// The rlogin caller, once the handshake (rlogin_handshake.h) is done: an 8-bit stream both
// ways, in which the client may put a window-size message, 0xFF 0xFF 's' 's' and the rows,
// columns, width and height as four 16-bit numbers (12 bytes). Those messages are taken
// out of what the caller types, wherever they fall across reads; every other byte passes.
//
// How to use: the layer nearest the connection of a WireStack (wire.h), or alone:
//
//   RloginLayer rlogin;
//   std::string keys, unused;
//   rlogin.Decode("ab\xFF\xFFss\0\x19\0\x50\0\0\0\0c", keys, unused);  // keys == "abc"
//
// A lone 0xFF at the end of a read is held until the next byte says whether a message
// begins there. Nothing is changed on the way out.
#pragma once

#include <string>
#include <string_view>

#include "platform/wire.h"

namespace morvek {

class RloginLayer : public WireLayer {
 public:
  static constexpr std::string_view kWindowMagic = "\xFF\xFFss";
  static constexpr std::size_t kWindowMessageSize = 12;

  void Encode(std::string_view from_door, std::string& to_wire) override { to_wire += from_door; }
  void Decode(std::string_view from_wire, std::string& to_door, std::string& reply) override;

 private:
  std::string held_;  // the start of what may be a window-size message
};

}  // namespace morvek
