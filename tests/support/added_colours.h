// What the colour layer (platform/colour_layer.h) may add to the door's bytes, and nothing
// else: for its tests and its fuzz target.
#pragma once

#include <string_view>

#include "platform/colour_layer.h"

namespace morvek::testing {

// True when taking sequences that the colour layer adds out of `sent` leaves `door`.
inline bool OnlyColoursAdded(std::string_view sent, std::string_view door) {
  std::size_t i = 0, j = 0;
  while (i < sent.size()) {
    bool added = false;
    for (const std::string_view seq :
         {ColourLayer::kBoth, ColourLayer::kBackground, ColourLayer::kForeground}) {
      if (sent.substr(i).starts_with(seq) && !door.substr(j).starts_with(seq)) {
        i += seq.size();
        added = true;
        break;
      }
    }
    if (added) continue;
    if (j == door.size() || sent[i] != door[j]) return false;
    ++i;
    ++j;
  }
  return j == door.size();
}

}  // namespace morvek::testing
