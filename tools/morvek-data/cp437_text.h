// Converting between the UTF-8 of the content sources and the CP437 bytes of the game files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvek::data {

// The CP437 bytes of a UTF-8 text, or nullopt with `problem` set when the text is not valid
// UTF-8 or holds a character that CP437 cannot show. Code points below 0x80 stay as they are.
std::optional<std::string> Utf8ToCp437(std::string_view utf8, std::string& problem);

// The UTF-8 of CP437 bytes as a PC screen shows them; bytes below 0x20 and 0x7F stay as
// those code points (so a converted text converts back to the same bytes).
std::string Cp437ToUtf8(std::string_view cp437);

// Number of code points in a valid UTF-8 text.
std::size_t Utf8Length(std::string_view utf8);

}  // namespace morvek::data
