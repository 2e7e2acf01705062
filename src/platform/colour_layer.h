// The game's own colours on every terminal: light grey on black wherever the door's bytes
// leave the terminal's own colours in force, also on a terminal whose own colours are black
// on white.
//
// The door's screens are drawn for a PC screen: ESC[0m stands for light grey on black, a
// colour code sets a foreground without a background, and ESC[2J, ESC[K and a line feed
// that scrolls erase in whatever background is current (xterm-like terminals erase in it;
// ANSI-BBS terminals have grey on black as their own colours anyway). This layer follows the
// colours the door's bytes leave in force and, where the terminal's own would show, puts a
// sequence of its own in front of the byte that shows them:
//
//   ESC[40m      before an erase or a line feed while the background is the terminal's
//   ESC[37m      before a shown byte while the foreground is the terminal's
//   ESC[40;37m   before a shown byte while both are
//
// It changes nothing else and adds nothing where the door has set both: taking the added
// sequences out gives back the door's bytes. A sequence the door writes in two pieces is
// held back until its last byte, within one Encode call; one still open at the end of a call
// goes out as far as it came (after ESC[40m when the background is the terminal's, in case
// it erases). On an ANSI-BBS terminal, whose own colours are the game's, nothing that shows
// changes.
//
// How to use: the first layer of every WireStack (MakeWire, wire.h), nearest the door.
//
//   ColourLayer colours;
//   std::string out;
//   colours.Encode("\033[0m\033[2J\033[36mHi", out);
//   // out == "\033[0m\033[40m\033[2J\033[36mHi"
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/wire.h"

namespace morvek {

class ColourLayer : public WireLayer {
 public:
  // The sequences the layer adds.
  static constexpr std::string_view kBackground = "\033[40m";
  static constexpr std::string_view kForeground = "\033[37m";
  static constexpr std::string_view kBoth = "\033[40;37m";

  void Encode(std::string_view from_door, std::string& to_wire) override;
  // The caller's bytes pass unchanged.
  void Decode(std::string_view from_wire, std::string& to_door, std::string& reply) override;

 private:
  // Which colours the door has set since the terminal's own were last in force.
  struct Pen {
    bool foreground = false;
    bool background = false;
  };
  enum class State : std::uint8_t { kText, kEscape, kEscapeIntermediate, kCsi };

  static constexpr std::size_t kMaxHeld = 64;
  static constexpr std::size_t kMaxParameters = 16;

  void TextByte(std::uint8_t b, std::string& out);
  // A byte of the sequence under way: held back, or sent when its start went out already.
  void Hold(char c, std::string& out);
  void StartSequence(std::string& out);
  // Sends what is held, after ESC[40m when `erases` and the background is the terminal's.
  void Release(bool erases, std::string& out);
  void EndEscape(std::uint8_t final_byte, std::string& out);
  void CsiByte(std::uint8_t b, std::string& out);
  void StartCsi();
  // A parameter or intermediate byte of a control sequence.
  void Parameter(std::uint8_t b);
  // The control sequence at `at` of `in` (ESC [), when it ends within `in`: sent at once,
  // with `at` left on its last byte. False for the byte-at-a-time path.
  bool WholeCsi(std::string_view in, std::size_t& at, std::string& out);
  void EndCsi(std::uint8_t final_byte, std::string& out);
  void ApplySgr();

  State state_ = State::kText;
  Pen pen_;
  Pen saved_pen_;           // what ESC 7 saved, which ESC 8 brings back
  std::string held_;        // the sequence under way, not yet sent
  bool held_sent_ = false;  // its first bytes went out already
  // The parameters of the control sequence under way (-1: left out).
  std::array<int, kMaxParameters> parameters_{};
  std::size_t parameter_count_ = 0;
  bool private_or_intermediate_ = false;  // a marker such as '?', or an intermediate byte
};

}  // namespace morvek
