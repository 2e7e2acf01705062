// Where the bytes of a screen file land when the game types it: the checks of panel pictures
// (inside the side panel) and full screens (no line past column 80).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvek::data {

// The first place where a panel picture, typed from column 1 of row 2, writes outside
// columns 2-29 of rows 2-11 or clears more than the panel; nullopt when it stays inside.
std::optional<std::string> PanelProblem(std::string_view ans);

// The first line of a full-screen file that runs past column 80; nullopt when none does.
std::optional<std::string> ScreenProblem(std::string_view ans);

}  // namespace morvek::data
