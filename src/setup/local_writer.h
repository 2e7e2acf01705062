// The editor's own output: markup written to the local screen only. Colour codes act as
// they do on the sysop's screen of the game (intensity, colour letters, backgrounds), but
// nothing is sent anywhere, there is no status bar and no row-24 guard.
#pragma once

#include "text/text.h"
#include "platform/screen_buffer.h"

namespace morvek {

struct LocalWriter {
  explicit LocalWriter(ScreenBuffer& s) : screen(s) {}

  ScreenBuffer& screen;
  int intensity = 0;  // 0 normal, 1 bright, 2 blink; lasts across calls
};

// Writes `text` as markup: 0x0B introduces a one-character colour code; no line end.
void WriteLocalMarkup(LocalWriter& w, const Text& text);
// WriteLocalMarkup of text + CR LF (the joined text is cut at 255 bytes).
void WriteLocalMarkupLine(LocalWriter& w, const Text& text);
// Writes the bytes as they stand, 0x0B included.
void WriteLocalRaw(LocalWriter& w, const Text& text);
// Clears the window in the current background and homes the cursor.
void ClearLocalScreen(LocalWriter& w);
// Applies one colour code character to the local colours.
void ApplyLocalCode(LocalWriter& w, std::uint8_t code);

}  // namespace morvek
