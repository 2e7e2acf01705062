// Character creation: the name, its confirmation, the class bar, the start values, the
// record, the news line and the character's maze block.
#include "creation/newchar.h"

#include <array>

#include "db/blank_name.h"
#include "db/mazes.h"
#include "db/players.h"
#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "messages/news.h"
#include "play/context.h"

namespace morvek {
namespace {

constexpr int kBarRow = 12;
constexpr int kMinNameLength = 3;
constexpr int kMaxNameLength = 20;

struct CharacterClassInfo {
  std::uint8_t letter;
  std::uint16_t offense;
  std::uint16_t defense;
  std::uint16_t wisdom;
  std::int16_t health;
  std::uint8_t find_percent;
  int label_column;
  Text plain;
  Text highlighted;
  std::array<Text, 3> description;
};

const std::array<CharacterClassInfo, 3>& Classes() {
  // clang-format off
  static const std::array<CharacterClassInfo, 3> classes = {{
      {'W', 16, 10, 3, 23, 8, 20, "\v1\vw W\vyARRIOR ", "\v0\vW\vx WARRIOR \vX\vw",
       {"\v1\vc  As a warrior you shall attack with all your might and  ",
        "\v1\vc defend with your shoulder - yeah you are the dumbest of ",
        "\v1\vc the 3.  But hey, you got muscles to impress the babes.  "}},
      {'T', 12, 14, 5, 19, 10, 35, "\v1\vw T\vyHIEF ", "\v0\vW\vx THIEF \vX\vw",
       {"\v1\vc As a shifty Thief you can avoid attacks with your quick ",
        "\v1\vcmovement.  Which is good, because a blunt pin could take ",
        "\v1\vcyou down.  Note you do get the most $$$ from your enemies"}},
      {'M', 10, 12, 8, 21, 9, 48, "\v1\vw M\vyAGICIAN ", "\v0\vW\vx MAGICIAN \vX\vw",
       {"\v1\vc  A magicians talent lies in the realm of magic & myth.  ",
        "\v1\vc As a result, you are the most wise of all characters to ",
        "\v1\vc aid in your battles - after all you hit like my sister. "}},
  }};
  // clang-format on
  return classes;
}

const CharacterClassInfo& ClassByLetter(std::uint8_t letter) {
  for (const auto& c : Classes()) {
    if (c.letter == letter) return c;
  }
  return Classes()[0];
}

Text Rule(int n) { return Text::Repeat(Text("─")[0], n); }

void NameRefused(Context& g, const Text& message) {
  ClearLines(g.term, 7, 7);
  MoveCursor(g.term, 5, 7);
  WriteMarkupLine(g.term, message);
}

// Asks until a name is accepted: three characters or more as typed, not the castle's own
// name, and borne by no character or BBS user in the player file. A name of blanks only
// (nothing is left once they are trimmed) counts as too short, and "BLANK" is taken: it is
// the mark of a record without a character, and a character of that name would be taken
// for none at every later call. A caller linked from another BBS types his name after his
// BBS's tag, which the field shows and the name keeps ("TST:ROBIN"), in the same 20
// characters.
Text AskName(Context& g) {
  const Text tag = g.term.login.LinkedTag.empty() ? Text() : g.term.login.LinkedTag + ":";
  const int field = 22;
  for (;;) {
    MoveCursor(g.term, 1, 5);
    WriteMarkup(g.term, "    \v1\vcCharacter Name \v0\vb[ \v1\vy···················· \v0\vb]");
    if (!tag.empty()) {
      MoveCursor(g.term, field, 5);
      WriteMarkup(g.term, "\v1\vc" + tag);
    }
    MoveCursor(g.term, field + static_cast<int>(tag.size()), 5);
    WriteMarkup(g.term, "\v0\vw");
    const Text typed = tag + ReadLineUpper(g.term, kMaxNameLength - static_cast<int>(tag.size()));
    if (typed.size() < tag.size() + std::size_t{kMinNameLength} ||
        TrimRight(typed).size() <= tag.size()) {
      NameRefused(g, "\v1\vgPlease enter something a little longer\vw.");
      continue;
    }
    if (TrimRight(typed) == g.config.CastleName.text()) {
      NameRefused(g, "\v1\vg" + typed + " has already entered \vw...");
      continue;
    }
    const Text name = TrimRight(typed);
    if (IsBlankName(name)) {
      NameRefused(g, "\v1\vg" + name + " has already entered \vw...");
      continue;
    }
    PlayerRecord found;
    g.caller.ActivePlayerCount = FindPlayerByName(g.db(), name, found).active;
    if (!IsBlankName(found.CharacterName)) {
      NameRefused(g, "\v1\vg" + name + " has already entered \vw...");
      continue;
    }
    return name;
  }
}

bool Confirm(Context& g, const Text& name) {
  MoveCursor(g.term, 1, 7);
  WriteMarkup(g.term, "\v0\vw " + name + ", \v1\vxis that you who enters?  (Y/n) :   " + "\b" + "\b");
  return AskYes(g.term, true);
}

}  // namespace

bool CreateCharacter(Context& g) {
  ClearScreen(g.term);
  WriteMarkup(g.term, "\v1\vc ▼\v0\vb");
  WriteRaw(g.term, Rule(76));
  WriteMarkupLine(g.term, "\v1\vc▼");
  WriteMarkupLine(
      g.term, "\v1\vx So you have decided to enter and attempt the challenge ... Who shall we tell");
  WriteRawLine(g.term, " thy masters is entering?");
  WriteRawLine(g.term, "");

  const Text name = AskName(g);
  if (!Confirm(g, name)) {
    WriteMarkupLine(g.term, "\v0\vwNaw, I shall chicken out ...");
    WriteRawLine(g.term, "");
    WriteMarkupLine(g.term, "\v1\vcPress ENTER to return ...");
    WaitForEnter(g.term, false);
    return false;
  }
  WriteMarkupLine(g.term, "\v0\vwAye!  Tis' me...");
  WriteRawLine(g.term, "");
  WriteMarkupLine(
      g.term, "\v1\vx Throughout all your few years you have trained to become an apprentice of a");
  WriteRawLine(g.term, " profession.  What profession should you be signed up as?");
  WriteRawLine(g.term, "");

  PlayerRecord& player = g.caller.CurrentPlayer;
  const CharacterClassInfo& info = ClassByLetter(ChooseClass(g));
  player.CharacterClass = info.letter;
  ClearScreen(g.term);
  player.Offense = info.offense;
  player.Defense = info.defense;
  player.Wisdom = info.wisdom;
  player.Health = info.health;
  player.MaxHealth = info.health;
  player.FindPercent = info.find_percent;
  player.CharacterName = name;

  // The free slot and the maze block are each found and written under the file's lock, so
  // that two nodes creating characters at once cannot take the same one.
  const NewPlayerSlot slot = g.caller.WriteNewCharacter(g.db());
  if (slot.outcome == NewPlayerSlot::Outcome::kNameTaken) {
    // Another caller took the name on another node while this one chose his profession.
    InitPlayerRecord(g, player);
    WriteMarkupLine(g.term, "\v1\vg" + name + " has already entered \vw...");
    WriteRawLine(g.term, "");
    WriteMarkupLine(g.term, "\v1\vcPress ENTER to return ...");
    WaitForEnter(g.term, false);
    return false;
  }
  // He has made a character on another node meanwhile: that one is his, and the main menu
  // loads it. Or the game has filled up meanwhile: the main menu finds him without one and
  // says the game is full.
  if (slot.outcome != NewPlayerSlot::Outcome::kWritten) return true;
  AddNews(g, "\v1\vw" + player.CharacterName.text() + " has entered the castle!");

  g.caller.TakeNewMazeBlock(g.db());
  return true;
}

std::uint8_t ChooseClass(Context& g) {
  MoveCursor(g.term, 19, kBarRow);
  // clang-format off
  WriteMarkupLine(g.term, "\v0\vb[ \v1\vwW\vyARRIOR \v0\vb]    [ \v1\vwT\vyHIEF \v0\vb]    [ \v1\vwM\vyAGICIAN \v0\vb]");
  // clang-format on
  MoveCursor(g.term, 1, 14);
  WriteMarkupLine(g.term, "         \v0\vb┌" + Rule(57) + "┐");
  for (int i = 0; i < 3; ++i) {
    WriteMarkupLine(g.term, "         \v0\vb│" + Text::Repeat(' ', 57) + "│");
  }
  WriteMarkupLine(g.term, "         \v0\vb└" + Rule(57) + "┘");
  WriteMarkup(g.term, "\v1\vc ▲\v0\vb");
  WriteRaw(g.term, Rule(76));
  WriteMarkupLine(g.term, "\v1\vc▲");

  int selected = 1;
  HighlightClass(g, selected);
  for (;;) {
    const Key key = GetKey(g.term, false).Upper();
    if ((key == '4' || key == Key::kLeft) && selected != 1) {
      UnhighlightClass(g, selected);
      HighlightClass(g, --selected);
    } else if ((key == '6' || key == Key::kRight) && selected != 3) {
      UnhighlightClass(g, selected);
      HighlightClass(g, ++selected);
    } else if (key == Key::kEnter) {
      return Classes()[selected - 1].letter;
    } else if (key == 'W' || key == 'T' || key == 'M') {
      return *key.byte();
    }
  }
}

void HighlightClass(Context& g, int index) {
  const CharacterClassInfo& info = Classes()[index - 1];
  MoveCursor(g.term, info.label_column, kBarRow);
  WriteMarkup(g.term, info.highlighted);
  for (int k = 1; k <= 3; ++k) {
    MoveCursor(g.term, 11, 14 + k);
    WriteMarkup(g.term, info.description[k - 1]);
  }
}

void UnhighlightClass(Context& g, int index) {
  const CharacterClassInfo& info = Classes()[index - 1];
  MoveCursor(g.term, info.label_column, kBarRow);
  WriteMarkup(g.term, info.plain);
}

}  // namespace morvek
