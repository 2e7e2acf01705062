#include "platform/colour_layer.h"

#include <algorithm>

namespace morvek {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

// Bytes a caller's terminal acts on rather than shows (every other byte shows a glyph on an
// ANSI-BBS terminal, and in the UTF-8 layer's output).
constexpr bool IsTerminalControl(std::uint8_t b) {
  return b == '\r' || b == '\n' || b == '\b' || b == '\a' || b == kEsc;
}

// Control sequences that erase or scroll, and so paint cells in the current background:
// erase in display and line, insert and delete lines and characters, erase characters,
// scroll up and down.
constexpr bool ErasingCsi(std::uint8_t final_byte) {
  return std::string_view("JKLMPX@ST").find(static_cast<char>(final_byte)) !=
         std::string_view::npos;
}

}  // namespace

void ColourLayer::Decode(std::string_view from_wire, std::string& to_door, std::string&) {
  to_door.append(from_wire);
}

void ColourLayer::Encode(std::string_view from_door, std::string& to_wire) {
  to_wire.reserve(to_wire.size() + from_door.size() + 16);
  for (std::size_t i = 0; i < from_door.size(); ++i) {
    if (state_ == State::kText && pen_.foreground && pen_.background) {
      // Both colours are the game's: text goes out as it is up to the next sequence.
      const std::size_t esc = std::min(from_door.find('\033', i), from_door.size());
      to_wire.append(from_door, i, esc - i);
      i = esc;
      if (i == from_door.size()) break;
    }
    const char c = from_door[i];
    const auto b = static_cast<std::uint8_t>(c);
    // A control sequence that ends in this write is taken whole.
    if (state_ == State::kText && b == kEsc && i + 1 < from_door.size() &&
        from_door[i + 1] == '[' && WholeCsi(from_door, i, to_wire)) {
      continue;
    }
    switch (state_) {
      case State::kText:
        TextByte(b, to_wire);
        break;
      case State::kEscape:
        if (b == kEsc) {
          Release(false, to_wire);
          StartSequence(to_wire);
        } else if (b == '[') {
          Hold(c, to_wire);
          state_ = State::kCsi;
          StartCsi();
        } else if (b >= 0x20 && b <= 0x2F) {
          Hold(c, to_wire);
          state_ = State::kEscapeIntermediate;
        } else if (b >= 0x30 && b <= 0x7E) {
          EndEscape(b, to_wire);
        } else {
          Hold(c, to_wire);  // a control inside the sequence: the terminal acts on it there
        }
        break;
      case State::kEscapeIntermediate:
        if (b == kEsc) {
          Release(false, to_wire);
          StartSequence(to_wire);
        } else {
          Hold(c, to_wire);
          if (b >= 0x30 && b <= 0x7E) {
            Release(false, to_wire);
            state_ = State::kText;
          }
        }
        break;
      case State::kCsi:
        CsiByte(b, to_wire);
        break;
    }
  }
  // A sequence still open goes out as far as it came; should it turn out to erase, the
  // background is the game's already.
  if (state_ != State::kText && !held_.empty()) Release(true, to_wire);
}

void ColourLayer::TextByte(std::uint8_t b, std::string& out) {
  if (b == kEsc) {
    StartSequence(out);
    return;
  }
  if (b == '\n') {
    // A line feed on the bottom row scrolls in a row of the current background.
    if (!pen_.background) {
      out += kBackground;
      pen_.background = true;
    }
  } else if (!IsTerminalControl(b) && !(pen_.foreground && pen_.background)) {
    out += !pen_.background ? (!pen_.foreground ? kBoth : kBackground) : kForeground;
    pen_ = {true, true};
  }
  out.push_back(static_cast<char>(b));
}

void ColourLayer::StartSequence(std::string& out) {
  held_.clear();
  held_sent_ = false;
  state_ = State::kEscape;
  Hold(static_cast<char>(kEsc), out);
}

void ColourLayer::Hold(char c, std::string& out) {
  if (held_sent_) {
    out.push_back(c);
    return;
  }
  held_.push_back(c);
  // A sequence that goes on and on is no sequence the door writes: let it go.
  if (held_.size() > kMaxHeld) Release(true, out);
}

void ColourLayer::Release(bool erases, std::string& out) {
  if (erases && !pen_.background && !held_sent_) {
    out += kBackground;
    pen_.background = true;
  }
  out += held_;
  held_.clear();
  held_sent_ = true;
}

void ColourLayer::EndEscape(std::uint8_t final_byte, std::string& out) {
  Hold(static_cast<char>(final_byte), out);
  bool erases = false;
  switch (final_byte) {
    case 'D':  // index, next line, reverse index: these scroll at the margins
    case 'E':
    case 'M':
      erases = true;
      break;
    case 'c':  // a full reset: the terminal's own colours again
      pen_ = {};
      saved_pen_ = {};
      break;
    case '7':
      saved_pen_ = pen_;
      break;
    case '8':
      pen_ = saved_pen_;
      break;
    default:
      break;
  }
  Release(erases, out);
  state_ = State::kText;
}

void ColourLayer::CsiByte(std::uint8_t b, std::string& out) {
  if (b == kEsc) {
    Release(false, out);
    StartSequence(out);
    return;
  }
  if (b >= 0x80 || b == 0x18 || b == 0x1A) {
    // Not part of any sequence, or CAN and SUB: the terminal drops the sequence (and shows
    // the byte).
    Release(false, out);
    state_ = State::kText;
    TextByte(b, out);
    return;
  }
  Hold(static_cast<char>(b), out);
  if (b >= 0x40 && b <= 0x7E) {
    EndCsi(b, out);
  } else if (b >= 0x20 && b <= 0x3F) {
    Parameter(b);
  }
  // Other controls inside the sequence are acted on there and change no colour.
}

void ColourLayer::StartCsi() {
  parameter_count_ = 0;
  parameters_.fill(-1);
  private_or_intermediate_ = false;
}

void ColourLayer::Parameter(std::uint8_t b) {
  if (b >= '0' && b <= '9') {
    if (parameter_count_ == 0) parameter_count_ = 1;
    int& value = parameters_[parameter_count_ - 1];
    value = value < 0 ? b - '0' : std::min(value * 10 + (b - '0'), 65535);
  } else if (b == ';' || b == ':') {
    if (parameter_count_ == 0) parameter_count_ = 1;
    if (parameter_count_ < kMaxParameters) ++parameter_count_;
  } else {
    private_or_intermediate_ = true;  // '<' to '?', or an intermediate byte
  }
}

bool ColourLayer::WholeCsi(std::string_view in, std::size_t& at, std::string& out) {
  StartCsi();
  std::size_t end = at + 2;
  for (; end < in.size() && end - at < kMaxHeld; ++end) {
    const auto b = static_cast<std::uint8_t>(in[end]);
    if (b >= 0x40 && b <= 0x7E) break;
    if (b < 0x20 || b > 0x3F) return false;
    Parameter(b);
  }
  if (end == in.size() || end - at >= kMaxHeld) return false;
  const auto final_byte = static_cast<std::uint8_t>(in[end]);
  if (final_byte == 'm' && !private_or_intermediate_) {
    ApplySgr();
  } else if (ErasingCsi(final_byte) && !pen_.background) {
    out += kBackground;
    pen_.background = true;
  }
  out.append(in, at, end + 1 - at);
  at = end;
  return true;
}

void ColourLayer::EndCsi(std::uint8_t final_byte, std::string& out) {
  if (final_byte == 'm' && !private_or_intermediate_) ApplySgr();
  Release(ErasingCsi(final_byte), out);
  state_ = State::kText;
}

void ColourLayer::ApplySgr() {
  if (parameter_count_ == 0) {
    pen_ = {};  // ESC[m
    return;
  }
  for (std::size_t i = 0; i < parameter_count_; ++i) {
    const int p = parameters_[i] < 0 ? 0 : parameters_[i];
    if (p == 0) {
      pen_ = {};
    } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
      pen_.foreground = true;
    } else if (p == 39) {
      pen_.foreground = false;
    } else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) {
      pen_.background = true;
    } else if (p == 49) {
      pen_.background = false;
    } else if (p == 38 || p == 48) {
      (p == 38 ? pen_.foreground : pen_.background) = true;
      // 38;5;n and 38;2;r;g;b: the colour's own numbers are no attributes.
      if (i + 1 < parameter_count_) {
        const int form = parameters_[i + 1];
        i += form == 5 ? 2 : form == 2 ? 4 : 0;
      }
    }
  }
}

}  // namespace morvek
