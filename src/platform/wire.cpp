/*
 * Runs bytes through a chain of layers, index 0 nearest the door: outbound from first to last,
 * inbound from last to first. Replies and opening bytes join the outbound path just outside the
 * layer that made them.
 */
#include "platform/wire.h"

#include "platform/colour_layer.h"
#include "platform/rlogin_layer.h"
#include "platform/telnet_layer.h"
#include "platform/utf8_layer.h"

namespace morvek {

// Starts at index + 1 because the bytes are already in that layer's wire form; telnet, for one,
// would double each IAC again. For the outermost layer the loop does not run.
void WireStack::EncodeFrom(std::size_t index, std::string_view bytes, std::string& to_wire) {
  std::string current(bytes);
  std::string next;
  for (std::size_t i = index + 1; i < layers_.size(); ++i) {
    next.clear();
    layers_[i]->Encode(current, next);
    current.swap(next);
  }
  to_wire += current;
}

void WireStack::Start(std::string& to_wire) {
  std::string opening;
  for (std::size_t i = layers_.size(); i-- > 0;) {
    opening.clear();
    layers_[i]->Start(opening);
    if (!opening.empty()) EncodeFrom(i, opening, to_wire);
  }
}

void WireStack::Encode(std::string_view from_door, std::string& to_wire) {
  if (layers_.empty()) {
    to_wire += from_door;
    return;
  }
  // Each layer reads what the one inside it wrote; the last one writes to `to_wire`.
  std::string buffers[2];
  std::string_view current = from_door;
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    // Three layers write to buffers[0], buffers[1] and to_wire in turn, so none appends to the
    // string its input views.
    std::string& out = i + 1 == layers_.size() ? to_wire : buffers[i % 2];
    if (&out != &to_wire) out.clear();
    layers_[i]->Encode(current, out);
    current = out;
  }
}

void WireStack::Decode(std::string_view from_wire, std::string& to_door, std::string& to_wire) {
  std::string current(from_wire);
  std::string next;
  std::string reply;
  for (std::size_t i = layers_.size(); i-- > 0;) {
    next.clear();
    reply.clear();
    layers_[i]->Decode(current, next, reply);
    if (!reply.empty()) EncodeFrom(i, reply, to_wire);
    current.swap(next);
  }
  to_door += current;
}

bool WireStack::Broken() const {
  for (const auto& layer : layers_) {
    if (layer->Broken()) return true;
  }
  return false;
}

std::unique_ptr<WireStack> MakeWire(const WireOptions& options) {
  auto wire = std::make_unique<WireStack>();
  wire->Push(std::make_unique<ColourLayer>());
  if (options.utf8) wire->Push(std::make_unique<Utf8Layer>());
  if (options.telnet) wire->Push(std::make_unique<TelnetLayer>());
  // Pushed last, so Decode removes window-size messages before the UTF-8 layer could drop their
  // 0xFF bytes as malformed.
  if (options.rlogin) wire->Push(std::make_unique<RloginLayer>());
  return wire;
}

}  // namespace morvek
