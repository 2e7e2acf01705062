// Screen files (typed with paging, abort and the local ANSI interpreter) and text-line files.
#pragma once

#include "text/text.h"

namespace morvek {

class Random;
struct Terminal;

// Types the file at `path` (a DOS path) with the given page length.
void ShowTextFile(Terminal& term, const Text& path, int page_length);
// ShowTextFile with page length 22, then the [ENTER] prompt and a wait for CR.
void ShowScreenAndWait(Terminal& term, const Text& path);
// Line n of the file (n > 0), or a line drawn with `random` (n = 0).
Text PickTextLine(Terminal& term, Random& random, const Text& path, int n);

}  // namespace morvek
