#include "platform/wire.h"

#include "platform/telnet_layer.h"
#include "platform/utf8_layer.h"

namespace morvek {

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
  if (layers_.size() == 1) {
    layers_[0]->Encode(from_door, to_wire);
    return;
  }
  std::string current(from_door);
  std::string next;
  for (const auto& layer : layers_) {
    next.clear();
    layer->Encode(current, next);
    current.swap(next);
  }
  to_wire += current;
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
  if (!options.utf8 && !options.telnet) return nullptr;
  auto wire = std::make_unique<WireStack>();
  if (options.utf8) wire->Push(std::make_unique<Utf8Layer>());
  if (options.telnet) wire->Push(std::make_unique<TelnetLayer>());
  return wire;
}

}  // namespace morvek
