/*
 * Builds TOML text by appending to one string, in the order of the calls. Texts pass through
 * TomlQuoted, while keys, section names and comments are written as given, so they must already be
 * valid TOML.
 */
#include "toml_writer.h"

#include <cstdio>

#include "cp437_text.h"

namespace morvek::data {

std::string TomlQuoted(std::string_view cp437) {
  std::string out = "\"";
  for (const char c : Cp437ToUtf8(cp437)) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control bytes.
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", b);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void TomlWriter::Comment(std::string_view text) {
  out_ += "# ";
  out_ += text;
  out_ += "\n";
}

void TomlWriter::Section(std::string_view name) {
  out_ += "\n[[";
  out_ += name;
  out_ += "]]\n";
}

void TomlWriter::Int(std::string_view key, std::int64_t value) {
  out_ += std::string(key) + " = " + std::to_string(value) + "\n";
}

void TomlWriter::Str(std::string_view key, std::string_view cp437) {
  out_ += std::string(key) + " = " + TomlQuoted(cp437) + "\n";
}

void TomlWriter::StrList(std::string_view key, const std::vector<std::string>& cp437) {
  out_ += std::string(key) + " = [";
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    out_ += i == 0 ? "" : ", ";
    out_ += TomlQuoted(cp437[i]);
  }
  out_ += "]\n";
}

}  // namespace morvek::data
