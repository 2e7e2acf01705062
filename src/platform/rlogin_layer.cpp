#include "platform/rlogin_layer.h"

namespace morvek {

void RloginLayer::Decode(std::string_view from_wire, std::string& to_door, std::string&) {
  std::string joined;
  std::string_view in = from_wire;
  if (!held_.empty()) {
    joined = held_ + std::string(from_wire);
    held_.clear();
    in = joined;
  }
  while (!in.empty()) {
    const std::size_t mark = in.find('\xFF');
    to_door += in.substr(0, mark);
    if (mark == std::string_view::npos) return;
    in.remove_prefix(mark);
    // `in` starts with 0xFF: a message, the start of one, or a byte the caller typed.
    const std::size_t magic = std::min(in.size(), kWindowMagic.size());
    if (in.substr(0, magic) != kWindowMagic.substr(0, magic)) {
      to_door += in[0];
      in.remove_prefix(1);
      continue;
    }
    if (in.size() < kWindowMessageSize) {
      held_ = std::string(in);
      return;
    }
    in.remove_prefix(kWindowMessageSize);
  }
}

}  // namespace morvek
