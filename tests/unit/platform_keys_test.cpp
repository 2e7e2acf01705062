/*
 * Checks how key events become the bytes a PC program reads, and how a plain descriptor serves as
 * a keyboard. One table drives the stateless PcKeyBytes; a second feeds events to a KeyDecoder,
 * which holds an ESC back until the next event or Flush settles what it was. The last test reads a
 * pipe through StdinKeyboard until its writer closes it.
 */
#include <curses.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/key_decoder.h"
#include "platform/keyboards.h"

namespace morvek {
namespace {

// Builds the two-byte form of an extended key: a NUL, then the scan code. The brace list keeps the
// NUL, at which a C string would end. Ext(0x48) is NUL followed by 'H'.
std::string Ext(std::uint8_t scan_code) { return std::string{'\0', char(scan_code)}; }

TEST(KeyDecoderTest, CursesKeysBecomePcBytes) {
  struct Case {
    const char* name;
    bool function_key;
    std::uint32_t code;
    std::string bytes;
  };
  // The flag separates curses key codes from typed characters. In the last row 0xE3 is 'c' (0x63)
  // with the top bit set, and gives the same bytes as Alt-C.
  const std::vector<Case> cases = {
      {"up", true, KEY_UP, Ext(0x48)},
      {"down", true, KEY_DOWN, Ext(0x50)},
      {"left", true, KEY_LEFT, Ext(0x4B)},
      {"right", true, KEY_RIGHT, Ext(0x4D)},
      {"home", true, KEY_HOME, Ext(0x47)},
      {"end", true, KEY_END, Ext(0x4F)},
      {"page up", true, KEY_PPAGE, Ext(0x49)},
      {"page down", true, KEY_NPAGE, Ext(0x51)},
      {"F1", true, static_cast<std::uint32_t>(KEY_F(1)), Ext(0x3B)},
      {"F10", true, static_cast<std::uint32_t>(KEY_F(10)), Ext(0x44)},
      {"F11 is not on the PC keyboard the game knows", true, static_cast<std::uint32_t>(KEY_F(11)),
       ""},
      {"backspace key", true, KEY_BACKSPACE, "\b"},
      {"DEL from the terminal", false, 127, "\b"},
      {"^H from the terminal", false, 8, "\b"},
      {"keypad enter", true, KEY_ENTER, "\r"},
      {"CR", false, '\r', "\r"},
      {"LF", false, '\n', "\r"},
      {"resize is no key", true, KEY_RESIZE, ""},
      {"plain letter", false, 'y', "y"},
      {"ctrl letter", false, 1, "\x01"},
      {"box drawing glyph", false, 0x2500, "\xC4"},
      {"accented letter", false, 0xE9, "\x82"},
      {"no CP437 glyph", false, 0x4E2D, ""},
      {"eight-bit meta c", false, 0xE3, Ext(0x2E)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PcKeyBytes(c.function_key, c.code), c.bytes) << c.name;
  }
}

TEST(KeyDecoderTest, EscapeThenCIsAltC) {
  struct Step {
    bool function_key;
    std::uint32_t code;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string bytes;  // everything returned, Flush included
  };
  // In "ESC ESC c" the second ESC releases the first and then pairs with the c itself.
  const std::vector<Case> cases = {
      {"ESC c", {{false, 27}, {false, 'c'}}, Ext(0x2E)},
      {"ESC C", {{false, 27}, {false, 'C'}}, Ext(0x2E)},
      {"ESC alone", {{false, 27}}, "\033"},
      {"ESC then another letter", {{false, 27}, {false, 'x'}}, "\033x"},
      {"ESC ESC c", {{false, 27}, {false, 27}, {false, 'c'}}, "\033" + Ext(0x2E)},
      {"ESC then an arrow", {{false, 27}, {true, KEY_UP}}, "\033" + Ext(0x48)},
      {"c alone", {{false, 'c'}}, "c"},
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    std::string out;
    for (const Step& s : c.steps) out += d.Feed(s.function_key, s.code);
    // Without this call an ESC that ends the input would stay inside the decoder.
    out += d.Flush();
    EXPECT_EQ(out, c.bytes) << c.name;
  }
}

TEST(StdinKeyboardTest, BytesAsTheyAreThenTheEnd) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  StdinKeyboard keys(p[0]);
  EXPECT_FALSE(keys.KeyWaiting());
  EXPECT_FALSE(keys.AtEnd());
  ASSERT_EQ(write(p[1], "Y\r\x7f\x1b", 4), 4);
  close(p[1]);
  std::string got;
  while (keys.KeyWaiting()) got += static_cast<char>(keys.ReadKey());
  EXPECT_EQ(got, "Y\r\x7f\x1b");
  EXPECT_FALSE(keys.KeyWaiting());
  EXPECT_TRUE(keys.AtEnd());
  // poll() skips a negative descriptor, whereas a pipe whose writer has gone reports a hang-up at
  // once, each time.
  EXPECT_EQ(keys.PollFd(), -1) << "an ended input must not wake every wait";
  close(p[0]);
}

}  // namespace
}  // namespace morvek
