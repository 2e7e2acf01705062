/*
 * Turns marked-up text into colour settings and bytes on a ScreenBuffer. WriteLocalMarkup
 * separates codes from text and passes each code to ApplyLocalCode, while the intensity kept in
 * LocalWriter carries over from one call to the next.
 */
#include "setup/local_writer.h"

namespace morvek {
namespace {

constexpr std::uint8_t kCodeByte = 0x0B;

// The PC colour number of a colour letter; a letter not in the table acts as w.
int ColourNumber(std::uint8_t upper_letter) {
  switch (upper_letter) {
    case 'X':
      return 0;
    case 'B':
      return 1;
    case 'G':
      return 2;
    case 'C':
      return 3;
    case 'R':
      return 4;
    case 'P':
      return 5;
    case 'Y':
      return 6;
    default:
      return 7;
  }
}

}  // namespace

// Codes 1 and 5 only set the intensity, which shows from the next lower-case letter on: after 1, y
// gives 6 + 8 = 14, and after 5 it gives 6 + 128 = 134. Code 0 also resets both colours at once.
// Other characters are ignored.
void ApplyLocalCode(LocalWriter& w, std::uint8_t code) {
  if (code == '0') {
    w.intensity = 0;
    w.screen.SetForeground(7);
    w.screen.SetBackground(0);
  } else if (code == '1') {
    w.intensity = 1;
  } else if (code == '5') {
    w.intensity = 2;
  } else if (code >= 'a' && code <= 'z') {
    int fg = ColourNumber(static_cast<std::uint8_t>(code - 'a' + 'A'));
    if (w.intensity == 1) fg += 8;
    if (w.intensity == 2) fg += 128;
    w.screen.SetForeground(fg);
  } else if (code >= 'A' && code <= 'Z') {
    w.screen.SetBackground(ColourNumber(code));
  }
}

void WriteLocalMarkup(LocalWriter& w, const Text& text) {
  // The flag is local, so a code byte at the very end of a text has no effect on the next call.
  bool pending = false;
  for (const std::uint8_t b : text) {
    if (b == kCodeByte) {
      pending = true;
    } else if (pending) {
      ApplyLocalCode(w, b);
      pending = false;
    } else {
      w.screen.PutByte(b);
    }
  }
}

void WriteLocalMarkupLine(LocalWriter& w, const Text& text) { WriteLocalMarkup(w, text + "\r\n"); }

void WriteLocalRaw(LocalWriter& w, const Text& text) {
  for (const std::uint8_t b : text) w.screen.PutByte(b);
}

void ClearLocalScreen(LocalWriter& w) { w.screen.ClearWindow(); }

}  // namespace morvek
