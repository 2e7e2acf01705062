// Prints what the caller's screen of the end-to-end tests (CallerScreen, libvterm) shows after
// the bytes of a file, for the browser test to hold the page's terminal against it: one line
// of JSON with the 25 rows in UTF-8 (trailing blanks removed), for each cell its foreground,
// background and blink, and the cursor. The screen is the xterm-like kind, as xterm.js is.
//
//   morvek_caller_screen_dump [--utf8] FILE
//
// --utf8: FILE is what the door sends in its UTF-8 mode, else CP437.
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/headless_console.h"
#include "support/caller_screen.h"

namespace {

using morvek::testing::CallerScreen;

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  bool utf8 = false;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--utf8") {
      utf8 = true;
    } else {
      file = arg;
    }
  }
  std::ifstream in(file, std::ios::binary);
  if (file.empty() || !in) {
    std::cerr << "usage: morvek_caller_screen_dump [--utf8] FILE\n";
    return 2;
  }
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  CallerScreen screen(morvek::testing::CallerTerminal::kXterm);
  if (utf8) {
    screen.FeedUtf8(bytes);
  } else {
    screen.FeedReceived(bytes);
  }

  std::string json = "{\"rows\":[";
  for (int row = 1; row <= CallerScreen::kRows; ++row) {
    json += (row > 1 ? "," : "") + JsonString(morvek::Cp437ToUtf8(screen.Row(row)));
  }
  json += "],\"cells\":[";
  for (int row = 1; row <= CallerScreen::kRows; ++row) {
    json += row > 1 ? ",[" : "[";
    for (int column = 1; column <= CallerScreen::kColumns; ++column) {
      json += (column > 1 ? ",[" : "[") + std::to_string(screen.Foreground(column, row)) + "," +
              std::to_string(screen.Background(column, row)) + "," +
              (screen.Blink(column, row) ? "1" : "0") + "]";
    }
    json += "]";
  }
  json += "],\"cursor\":[" + std::to_string(screen.CursorColumn()) + "," +
          std::to_string(screen.CursorRow()) + "]}";
  std::cout << json << "\n";
  return 0;
}
