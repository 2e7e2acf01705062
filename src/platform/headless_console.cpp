/*
 * Turns CP437 notices into UTF-8 lines and writes them out, giving up quietly on failure.
 */
#include "platform/headless_console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "text/cp437.h"
#include "text/utf8.h"

namespace morvek {

namespace {

// Device and inode decide, so separate opens of one file match; a closed descriptor matches
// nothing.
bool SameFile(int a, int b) {
  struct stat sa, sb;
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 2);
  // Where char is signed, bytes from 0x80 up would be negative indexes without the cast.
  for (char c : cp437) AppendUtf8(out, kCp437Glyphs[static_cast<std::uint8_t>(c)]);
  return out;
}

void HeadlessConsole::Notice(std::string_view cp437_line) {
  if (notice_fd_ < 0) return;
  WriteBestEffort(notice_fd_, Cp437ToUtf8(cp437_line) + "\n");
}

bool SameFileAsCallerChannel(int fd, int in_fd, int out_fd) {
  return SameFile(fd, in_fd) || SameFile(fd, out_fd);
}

void WriteBestEffort(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    // An interrupted write is retried; other errors, EAGAIN included, drop the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace morvek
