// Text files as lines, and the report of a file error.
#include <cstring>

#include "platform/files.h"

namespace morvek {

std::string FileError::Message() const {
  std::string text = "File error " + std::to_string(error_number);
  if (error_number != 0) text += std::string(" (") + std::strerror(error_number) + ")";
  if (!operation.empty()) text += ": " + operation;
  if (!path.empty()) text += " " + path;
  return text;
}

std::optional<std::vector<std::string>> ReadTextLines(Files& files, std::string_view dos_path) {
  const std::optional<std::string> content = files.ReadAll(dos_path);
  if (!content) return std::nullopt;
  std::vector<std::string> lines;
  const std::string& text = *content;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      // CR LF counts as one line end, a lone CR or LF as one too: "a\r\nb\n\nc" gives "a", "b", ""
      // and "c".
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  // Keeps a last line that has no line end; a file that ends in one gets no extra empty line.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The last line gets its CR LF too.
std::string JoinCrLf(const std::vector<std::string>& lines) {
  std::size_t total = 0;
  for (const std::string& line : lines) total += line.size() + 2;
  std::string text;
  text.reserve(total);
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace morvek
