// The ten-line mail editor with its word wrap.
#include <cstddef>
#include <optional>

#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "messages/mail.h"
#include "messages/mail_prompt.h"
#include "play/context.h"

namespace morvek {
namespace {

constexpr std::size_t kLineWidth = 78;
// The wrap looks for a blank in these columns (1-based) of a full line.
constexpr std::size_t kWrapFirstColumn = 58;
constexpr std::size_t kWrapLastColumn = 77;

void DrawEditorFrame(Context& g) {
  ClearScreen(g.term);
  WriteMarkupLine(
      g.term, CenterText("\v1\vp■ \vwPlease enter your message (ENTER Twice to Stop) \vp■", 87));
  WriteRawLine(g.term, "");
  DrawMailRule(g, true);
  MoveCursor(g.term, 1, 14);
  DrawMailRule(g, false);
  WriteRawLine(g.term, "");
  MoveCursor(g.term, 1, 4);
  WriteMarkup(g.term, "\v1\vw");
}

// The 1-based column of the rightmost blank in the wrap columns of `line`, or 0.
std::size_t WrapBlank(const Text& line) {
  for (std::size_t col = kWrapLastColumn; col >= kWrapFirstColumn; --col) {
    if (line[col - 1] == ' ') return col;
  }
  return 0;
}

}  // namespace

void MailEditor(Context& g, MailBody& body) {
  DrawEditorFrame(g);
  body.fill(Text());
  int cur = 0;  // 0-based index of the line being typed
  constexpr int kLast = kMailBodyLines - 1;

  for (;;) {
    const Key typed = GetKey(g.term, true);
    Text& line = body[cur];
    // Printable ASCII is typed, Backspace and Enter edit, and any other key does nothing.
    if (const std::optional<std::uint8_t> b = typed.byte(); b && *b >= 32 && *b <= 126) {
      const std::uint8_t key = *b;
      if (cur == kLast && line.size() >= kLineWidth) continue;
      WriteRaw(g.term, Text::Repeat(key, 1));
      line.PushBack(key);
      if (line.size() < kLineWidth || cur == kLast) continue;
      // The line is full: carry on at the start of the next one.
      const std::size_t m = key == ' ' ? 0 : WrapBlank(line);
      if (m != 0) {
        // Move the word begun after the blank at column m down to the next line.
        for (std::size_t i = m; i <= kLineWidth; ++i) WriteRaw(g.term, "\b \b");
        WriteRawLine(g.term, "");
        body[cur + 1] = line.Sub(m);
        line.Cut(m);
        WriteRaw(g.term, body[cur + 1]);
      } else {
        WriteRawLine(g.term, "");
      }
      ++cur;
    } else if (typed == Key::kBackspace) {
      if (!line.empty()) {
        WriteRaw(g.term, "\b \b");
        line.PopBack();
      }
    } else if (typed == Key::kEnter) {
      WriteRawLine(g.term, "");
      if (cur == kLast || line.empty()) break;
      ++cur;
    }
  }

  MoveCursor(g.term, 1, 16);
  if (body[0].empty()) return;
  WriteMarkup(g.term, "\v1\vbSend Tobbin away with this mail? (Y/n) : \v1\vw");
  if (ReadMailChoice(g, "YN", 'Y') == 'Y') {
    WriteRawLine(g.term, "Yes");
  } else {
    WriteRawLine(g.term, "Naw...");
    body[0] = Text();
  }
}

}  // namespace morvek
