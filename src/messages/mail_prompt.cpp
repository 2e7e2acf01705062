/*
 * Reads single-key answers and draws the small pieces the mail screens share, keeping no state of
 * its own between calls.
 */
#include "messages/mail_prompt.h"

#include <optional>

#include "door/input.h"
#include "door/markup.h"
#include "play/context.h"
#include "text/text.h"

namespace morvek {

Key ReadMailChoice(Context& g, std::string_view letters, Key on_enter) {
  for (;;) {
    const Key key = GetKey(g.term, true).Upper();
    if (key == Key::kEnter) return on_enter;
    const std::optional<std::uint8_t> b = key.byte();
    // A key without a byte value, or one not in letters, is dropped and the loop reads again.
    if (b && letters.find(static_cast<char>(*b)) != letters.npos) return key;
  }
}

void MailEnterPause(Context& g, bool end_line) {
  MoveCursor(g.term, 70, 23);
  WriteMarkup(g.term, "\v0\vb[\v1\vbENTER\v0\vb]");
  WaitForEnter(g.term, true);
  MoveCursor(g.term, 70, 23);
  if (end_line) {
    WriteRawLine(g.term, "       ");
  } else {
    WriteRaw(g.term, "       ");
  }
}

void DrawMailRule(Context& g, bool top) {
  WriteMarkup(g.term, top ? Text("\v1\vy▼ \vx") : Text("\v1\vy▲ \vx"));
  // Fifteen pieces of 5 make 75 columns; with 2 before and 3 after, the rule is 80 wide.
  for (int i = 0; i < 15; ++i) WriteRaw(g.term, "─────");
  WriteMarkup(g.term, top ? Text("─ \vy▼") : Text("─ \vy▲"));
}

}  // namespace morvek
