// The content source directory: TOML tables, text-line files and screen sources, read into a
// ContentSet.
#pragma once

#include <string>

#include "content_set.h"

namespace morvek::data {

// Reads every source file under `dir` (castle.toml, monsters/level1.toml .. level10.toml,
// gatekeepers.toml, weapons.toml, armour.toml, bargains.toml, info.toml, keepers.toml,
// vending.toml, traps.toml, run.txt, tentfind.txt and ansi/*.txt). Every problem is added to
// `faults` with its file and line; the set is complete only when no fault was added.
void LoadContentSource(const std::string& dir, ContentSet& content, Faults& faults);

}  // namespace morvek::data
