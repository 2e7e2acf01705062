// The sysop's view of the local screen on a real terminal, drawn with curses: code page 437
// as its Unicode glyphs, the 16 PC colours and blink; only cells that changed are redrawn.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/hangup_signals.h"
#include "platform/key_decoder.h"
#include "platform/platform.h"

struct screen;

namespace morvek {

class TerminalView : public Console {
 public:
  // Starts curses on the terminal open on `in_fd` and `out_fd` (they may be one). Returns
  // nullptr, with the reason in `why`, when that is not a usable terminal or when it is
  // smaller than 80 x 25.
  static std::unique_ptr<TerminalView> Start(int in_fd, int out_fd, std::string* why);
  ~TerminalView() override;
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  void Show(const ScreenBuffer& screen) override;
  // Already on the screen; kept and written out as text when the view closes, so that the
  // last report survives the end of the program.
  void Notice(std::string_view cp437_line) override;
  bool Attached() const override { return true; }

  // The keys typed on this terminal, as PC keyboard bytes.
  Keyboard& keyboard() { return keyboard_; }

 private:
  class TerminalKeyboard : public Keyboard {
   public:
    explicit TerminalKeyboard(TerminalView& view) : view_(view) {}
    bool KeyWaiting() override;
    std::uint8_t ReadKey() override;
    int PollFd() const override { return ended_ ? -1 : view_.in_fd_; }
    // The terminal has hung up, or a hang-up signal came (when the run counts them): no
    // key will come.
    bool AtEnd() const override { return ended_ && queue_.empty(); }

   private:
    TerminalView& view_;
    KeyDecoder decoder_;
    std::string queue_;
    bool ended_ = false;
    std::uint32_t hangups_at_start_ = HangupCount();
  };

  enum class ColourMode { kNone, kEight, kSixteen };

  TerminalView(struct screen* term, std::FILE* in, std::FILE* out, int in_fd, int out_fd);
  void SetUpColours();
  void DrawCell(int row, int col, const Cell& cell);

  struct screen* term_;
  std::FILE* in_;
  std::FILE* out_;
  int in_fd_;
  int out_fd_;
  ColourMode colours_ = ColourMode::kNone;
  std::array<std::array<Cell, ScreenBuffer::kColumns>, ScreenBuffer::kRows> shown_{};
  bool shown_valid_ = false;
  std::uint64_t shown_version_ = 0;
  std::vector<std::string> notices_;
  TerminalKeyboard keyboard_{*this};
};

}  // namespace morvek
