/*
 * Ends a call through the hook, then by exception, so EndLine never returns.
 */
#include "door/terminal.h"

namespace morvek {

void EndLine(Terminal& term, LineEnd end) {
  if (term.on_line_end) term.on_line_end(end);
  throw LineEnded{end};
}

}  // namespace morvek
