// The console with no screen for the sysop: notices go to a descriptor (standard error)
// as UTF-8 lines, or nowhere when that descriptor is the caller's channel.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace morvek {

// CP437 bytes as UTF-8 text, each byte shown by its PC glyph.
std::string Cp437ToUtf8(std::string_view cp437);

class HeadlessConsole : public Console {
 public:
  // `notice_fd` -1 drops the notices.
  explicit HeadlessConsole(int notice_fd) : notice_fd_(notice_fd) {}
  void Show(const ScreenBuffer&) override {}
  void Notice(std::string_view cp437_line) override;
  bool Attached() const override { return false; }

 private:
  int notice_fd_;
};

// True when descriptor `fd` is the same open file as standard input or standard output:
// writing there would reach the caller.
bool SameFileAsCallerChannel(int fd, int in_fd = 0, int out_fd = 1);

// Writes all of `text` to `fd`, ignoring failures (a notice must never end the program).
void WriteBestEffort(int fd, std::string_view text);

}  // namespace morvek
