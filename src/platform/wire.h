// Wire layers: what stands between the door's CP437 bytes and the caller's connection. The
// door and everything above the comm port only ever see CP437 bytes. Every caller gets the
// colour layer (colour_layer.h), which keeps the terminal's own colours off the screen; a
// caller who does not speak plain CP437 (a UTF-8 terminal, a telnet client) gets the layers
// for it outside that. A port without a stack is byte-transparent.
//
// How to use: build a stack from the door's side outwards and give it to an FdPort, which
// runs it on every read and write:
//
//   auto wire = std::make_unique<WireStack>();
//   wire->Push(std::make_unique<ColourLayer>());  // nearest the door
//   wire->Push(std::make_unique<Utf8Layer>());
//   wire->Push(std::make_unique<TelnetLayer>());  // nearest the connection
//   port.SetWire(std::move(wire));                // before port.Open()
//
// or use a stack by itself over any byte stream (a log-in prompt, a websocket bridge):
//
//   std::string to_caller;
//   wire.Start(to_caller);                        // the opening negotiation, if any
//   wire.Encode(cp437_text, to_caller);           // what the door says, ready to send
//   wire.Decode(received, cp437_keys, to_caller); // what the caller typed; replies that a
//                                                 // layer owes the caller land in to_caller
//
// MakeWire() builds the stack for the command-line flags.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvek {

class WireLayer {
 public:
  virtual ~WireLayer() = default;
  // Appends what this layer sends before anything else (its opening negotiation), in its
  // own wire form.
  virtual void Start(std::string& /*to_wire*/) {}
  // Appends the wire form of `from_door` to `to_wire`.
  virtual void Encode(std::string_view from_door, std::string& to_wire) = 0;
  // Appends the door's bytes in `from_wire` to `to_door`. A reply this layer owes the peer
  // (an answer to a negotiation) is appended to `reply`, already in this layer's wire form.
  // Partial sequences at the end of `from_wire` are kept for the next call.
  virtual void Decode(std::string_view from_wire, std::string& to_door, std::string& reply) = 0;
  // True once the peer has sent what the call cannot go on from; what follows is dropped
  // and the port ends the call.
  virtual bool Broken() const { return false; }
};

// Layers in order from the door outwards. An empty stack passes every byte unchanged.
class WireStack {
 public:
  void Push(std::unique_ptr<WireLayer> layer) { layers_.push_back(std::move(layer)); }
  bool empty() const { return layers_.empty(); }

  // Each layer's opening bytes, carried through the layers outside it.
  void Start(std::string& to_wire);
  void Encode(std::string_view from_door, std::string& to_wire);
  // `to_wire` gets the replies the layers owe the peer, ready to send.
  void Decode(std::string_view from_wire, std::string& to_door, std::string& to_wire);
  // A layer is Broken(): the call is to end.
  bool Broken() const;

 private:
  // Carries `bytes`, produced by layer `index`, through the layers outside it.
  void EncodeFrom(std::size_t index, std::string_view bytes, std::string& to_wire);

  std::vector<std::unique_ptr<WireLayer>> layers_;
};

// The caller's side of the connection, as the command-line flags choose it.
struct WireOptions {
  bool telnet = false;  // a telnet client on a raw connection
  bool utf8 = false;    // a UTF-8 terminal
  bool rlogin = false;  // an rlogin client whose handshake has been read
};

// The stack for `options`: the colour layer, then the UTF-8, telnet and rlogin layers they
// ask for.
std::unique_ptr<WireStack> MakeWire(const WireOptions& options);

}  // namespace morvek
