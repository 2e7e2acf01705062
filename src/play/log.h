// The sysop's log file.
#pragma once

#include "text/text.h"

namespace morvek {

struct Context;

// Appends a line to LogFile, creating it with its header first.
void WriteLog(Context& g, const Text& line);

}  // namespace morvek
