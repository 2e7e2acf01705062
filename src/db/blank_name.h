// The name a free record carries in players.db and playmaze.db: "BLANK" marks a slot that
// holds no character (and no maze), and a caller who has not made a character yet.
#pragma once

#include "text/text.h"

namespace morvek {

inline const Text kBlankName = "BLANK";

// The name marks no character.
inline bool IsBlankName(const Text& name) { return name == kBlankName; }

}  // namespace morvek
