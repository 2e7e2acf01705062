/*
 * Writes the sysop's log: a file that does not exist is started with a dated header and a blank
 * line, and each entry ends in CR LF.
 */
#include "play/log.h"

#include "door/helpers.h"
#include "play/context.h"

namespace morvek {

void WriteLog(Context& g, const Text& line) {
  const Text& path = g.config.LogFile;
  if (!g.files().Exists(path.view())) {
    g.files().Append(path.view(), (Text("+ Log file reset on ") + DateText(g.term) + "\r\n\r\n").view());
  }
  g.files().Append(path.view(), line.str() + "\r\n");
}

}  // namespace morvek
