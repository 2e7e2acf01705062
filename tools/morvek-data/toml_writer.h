// A small writer of TOML text in a fixed key order, for the dumps (which read back as
// content sources).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvek::data {

class TomlWriter {
 public:
  void Comment(std::string_view text);
  // "[[name]]", preceded by an empty line.
  void Section(std::string_view name);
  void Int(std::string_view key, std::int64_t value);
  // A CP437 text, written as UTF-8 with control bytes escaped.
  void Str(std::string_view key, std::string_view cp437);
  void StrList(std::string_view key, const std::vector<std::string>& cp437);
  void Blank() { out_ += "\n"; }
  const std::string& str() const { return out_; }

 private:
  std::string out_;
};

// A TOML basic string holding the CP437 text.
std::string TomlQuoted(std::string_view cp437);

}  // namespace morvek::data
