#include "messages/mail_prompt.h"

#include "door/input.h"
#include "door/markup.h"
#include "play/context.h"
#include "text/text.h"

namespace morvek {

std::uint8_t ReadMailChoice(Context& g, std::string_view keys, std::uint8_t on_enter) {
  for (;;) {
    std::uint8_t key = UpperKey(GetKey(g.term, true));
    if (key == kEnter) {
      if (on_enter == 0) continue;
      key = on_enter;
    }
    if (key == kEnter || (key != 0 && keys.find(static_cast<char>(key)) != keys.npos)) {
      return key;
    }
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
  for (int i = 0; i < 15; ++i) WriteRaw(g.term, "─────");
  WriteMarkup(g.term, top ? Text("─ \vy▼") : Text("─ \vy▲"));
}

}  // namespace morvek
