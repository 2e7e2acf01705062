#include "messages/mail_prompt.h"

#include "door/input.h"
#include "door/markup.h"
#include "text/text.h"

namespace morvek {

std::uint8_t ReadMailChoice(Game& g, std::string_view keys, std::uint8_t on_enter) {
  for (;;) {
    std::uint8_t key = UpperKey(GetKey(g, true));
    if (key == kEnterKey) {
      if (on_enter == 0) continue;
      key = on_enter;
    }
    if (key == kEnterKey || (key != 0 && keys.find(static_cast<char>(key)) != keys.npos)) {
      return key;
    }
  }
}

void MailEnterPause(Game& g, bool end_line) {
  MoveCursor(g, 70, 23);
  WriteMarkup(g, "\v0\vb[\v1\vbENTER\v0\vb]");
  while (GetKey(g, true) != kEnterKey) {
  }
  MoveCursor(g, 70, 23);
  if (end_line) {
    WriteRawLine(g, "       ");
  } else {
    WriteRaw(g, "       ");
  }
}

void DrawMailRule(Game& g, bool top) {
  WriteMarkup(g, top ? Text("\v1\vy▼ \vx") : Text("\v1\vy▲ \vx"));
  for (int i = 0; i < 15; ++i) WriteRaw(g, "─────");
  WriteMarkup(g, top ? Text("─ \vy▼") : Text("─ \vy▲"));
}

}  // namespace morvek
