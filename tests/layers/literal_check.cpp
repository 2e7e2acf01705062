// Compiled by the literal-check test: as it stands it must build; with
// MORVEK_BAD_TEXT_LITERAL or MORVEK_BAD_PSTRING_LITERAL defined it must not, since the
// literal then holds a character (the euro sign) that code page 437 cannot show.
#include "text/text.h"

using morvek::PString;
using morvek::Text;

int main() {
  Text text = "Gold: ½ ░▒▓";
  PString<8> field = "Morvek";
  field = "Ça va";
  field = "a longer literal, cut to eight";
  field = text;
  PString<20> other;
  other = field;
#ifdef MORVEK_BAD_TEXT_LITERAL
  text = "5 €";
#endif
#ifdef MORVEK_BAD_PSTRING_LITERAL
  field = "5 €";
#endif
  return field.size() == 8 && other.size() == 8 && !text.empty() ? 0 : 1;
}
