/*
 * Raises the end of a call as a C++ exception.
 */
#include "door/terminal.h"

namespace morvek {

void EndLine(LineEnd end) { throw LineEnded{end}; }

}  // namespace morvek
