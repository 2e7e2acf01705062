// The rules that installation content must keep for the game to run on it; shared by the
// compiler (on the sources) and the checker (on the game files).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "content_set.h"

namespace morvek::data {

// Adds a fault for every rule that the content breaks: record counts, unique strengths, the
// trap items of every level, item letters, the information entries for everything sold,
// trap effects and bounds, and the screens (present, panel pictures inside the panel).
void CheckContentRules(const ContentSet& content, int title_count, Faults& faults);

// The screen files the game opens: title1.ans .. title<count>.ans (at least one, at most
// nine), story, instructions, death screens, winners, shop panels, gatekeepers and keys.
std::vector<std::string> RequiredScreens(int title_count);

// The text without its trailing spaces (information keys are compared so).
std::string_view TrimRightView(std::string_view s);

// The barinfo.dat key of a bargain or machine item on `level` (a trap letter becomes the
// trap number it gives there).
std::string InfoKeyFor(std::uint8_t letter, int level);

}  // namespace morvek::data
