// Small screen pieces shared by the mail screens: single-key choices, the [ENTER] pause and
// the rules that frame a message.
#pragma once

#include <cstdint>
#include <string_view>

#include "door/keys.h"

namespace morvek {

struct Context;

// Reads keys until one of `letters` (upper-case) or Enter arrives, upper-casing each key.
// Returns the letter, or `on_enter` for Enter (a letter, or Key::kEnter itself).
Key ReadMailChoice(Context& g, std::string_view letters, Key on_enter);

// The "[ENTER]" pause at column 70 of row 23, wiped again once Enter was pressed. The wipe
// ends its line when `end_line` is set.
void MailEnterPause(Context& g, bool end_line);

// The rule above (top) or below a message, 80 columns wide.
void DrawMailRule(Context& g, bool top);

}  // namespace morvek
