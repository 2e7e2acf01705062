// Screen files (typed with paging, abort and the local ANSI interpreter) and text-line files.
#pragma once

#include "text/text.h"

namespace morvek {

struct Game;

// Types the file at `path` (a DOS path) with the given page length.
void ShowTextFile(Game& g, const Text& path, int page_length);
// ShowTextFile with page length 22, then the [ENTER] prompt and a wait for CR.
void ShowScreenAndWait(Game& g, const Text& path);
// Line n of the file (n > 0), or a random line (n = 0).
Text PickTextLine(Game& g, const Text& path, int n);

}  // namespace morvek
