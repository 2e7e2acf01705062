// The level screen: the character panel, the legend, the numbers updated in place and the
// command bar, square line and prompt.
#include "view/levelscreen.h"

#include <array>

#include "db/mazes.h"
#include "door/helpers.h"
#include "door/markup.h"
#include "door/screenfile.h"
#include "play/context.h"

namespace morvek {
namespace {

constexpr int kPanelRows = 9;    // panel lines on rows 3..11
constexpr int kFrameWidth = 36;  // bytes of the top border between its corners
constexpr int kSquareLineBytes = 87;

Text Padded(std::int32_t n, int width) { return NumToTextPadded(n, width, ' '); }

Text Blank28() { return Text::Repeat(' ', 28); }

// The gatekeeper still stands while fewer have been killed than the level's number: on level 3, 2
// kills show him and 3 show the stairs. Other squares give an empty text.
Text SquareMessage(const Context& g, const PlayerRecord& player) {
  switch (g.caller.LevelMaze.At(player.MazeX, player.MazeY).Content) {
    case kStore:
      return "\v1\vrYou see the general store, you may <\vwE\vr>nter";
    case kGatekeeper:
      if (player.GatekeepersKilled < player.MazeLevel) {
        return "\v1\vrYou see this level's gatekeeper, you may <\vwA\vr>dvance";
      }
      return "\v1\vrYou see stairs going up, you may <\vwA\vr>scend to the next level";
    case kVending:
      return "\v1\vrYou see a vending machine in the wall, <\vwV\vr>end a little";
    default:
      return {};
  }
}

}  // namespace

// Draws everything but the player's own marker, which RefreshLevelScreen adds afterwards on top of
// the map.
void DrawLevelScreen(Context& g) {
  ClearScreen(g.term);
  DrawCharacterFrame(g);
  DrawStatsPanel(g);
  DrawMap(g);
  MoveCursor(g.term, 1, 13);
  WriteMarkup(g.term, "\v1\vy");
  WriteRawLine(g.term, Text::Repeat(Text("─")[0], 79));
  WriteMarkupLine(g.term, Text("\v1\vcCastle of Morvek v1.0 - ") + "\vw" + "Quillforge");
}

void DrawCharacterFrame(Context& g) {
  const PlayerRecord& player = g.caller.CurrentPlayer;
  MoveCursor(g.term, 1, 1);
  Text t = Text("──┤ \v1\vg") + player.CharacterName.text() + " \v0\vb├──";
  // Dashes go on alternately, left first, until the title has 36 bytes. Eight of these are colour
  // codes, so 28 columns show and the right corner lands on column 30, above the side border. A
  // name of 9 bytes starts at 25 and gets 6 dashes on the left, 5 on the right.
  while (t.size() < kFrameWidth) {
    t = "─" + t;
    if (t.size() < kFrameWidth) t += "─";
  }
  WriteMarkupLine(g.term, "\v0\vb┌" + t + "┐");
  for (int row = 2; row <= 11; ++row) {
    MoveCursor(g.term, 1, row);
    WriteRaw(g.term, "│");
  }
  for (int row = 2; row <= 11; ++row) {
    MoveCursor(g.term, 30, row);
    WriteRaw(g.term, "│");
  }
  MoveCursor(g.term, 1, 12);
  // The health figure must start at column 20, where UpdateStatus later overwrites it.
  WriteMarkupLine(g.term, "\v0\vb└─────────────┤ \vcHP \v1\vc" + Padded(player.Health, 3) +
                         "\vx/\v0\vc" + Padded(player.MaxHealth, 3) + " \v0\vb├─┘");
  DrawLegend(g);
}

void DrawLegend(Context& g) {
  struct LegendLine {
    int row;
    Text text;
  };
  // The colours repeat those of SpecialColour and KnownColour in the map; change them together.
  const std::array<LegendLine, 9> legend = {{
      {2, "\v1\vw  Legend"},
      {4, "\v1\vb■ \v1\vwStore"},
      {5, "\v1\vp■ \v1\vwVending"},
      {6, "  Machine"},
      {7, "\v1\vg■ \v1\vwOther"},
      {8, "  Players"},
      {9, "\v0\vw■ \v1\vwTraps"},
      {10, "\v1\vy■ \v1\vwGate"},
      {11, "  Keeper"},
  }};
  for (const auto& [row, text] : legend) {
    MoveCursor(g.term, 72, row);
    WriteMarkup(g.term, text);
  }
}

void DrawStatsPanel(Context& g) {
  const PlayerRecord& player = g.caller.CurrentPlayer;
  std::array<Text, kPanelRows> lines = {
      "\v1\vyOffensive Ability    \vw" + Padded(player.Offense, 3),
      "\v1\vyDefensive Ability    \vw" + Padded(player.Defense, 3),
      "\v1\vyIntelligence         \vw" + Padded(player.Wisdom, 3),
      Text::Repeat(' ', 24),
      "\v1\vyExperience Points  \vw" + Padded(player.Experience, 5),
      "\v1\vyCash on Hand     \vw" + Padded(player.Cash, 7),
      "\v1\vyMoves left today     \vw" + Padded(player.MovesLeft, 3),
  };
  std::size_t count = 7;
  // Two more lines appear when the caller's key reaches this level. Otherwise they are left out of
  // the count and ShowPanel blanks their rows, which also removes an older key line.
  if (player.LastLevelKey >= player.MazeLevel) {
    lines[7] = Text::Repeat(' ', 24);
    lines[8] = "\v1\vg" + CenterText("LEVEL KEY", 24);
    count = 9;
  }
  ShowPanel(g, "ARRAY", std::span<const Text>(lines.data(), count));
}

// The name "ARRAY" draws the given lines; any other name is a file in AnsiPath, and the lines are
// ignored. Lines should show 24 columns: with two blanks on each side they fill the 28 between the
// borders, while a shorter one leaves old text standing.
void ShowPanel(Context& g, const Text& name, std::span<const Text> lines) {
  if (name == Text("ARRAY")) {
    const int count = static_cast<int>(std::min<std::size_t>(lines.size(), kPanelRows));
    MoveCursor(g.term, 2, 2);
    WriteRaw(g.term, Blank28());
    for (int i = 1; i <= count; ++i) {
      MoveCursor(g.term, 2, i + 2);
      WriteMarkup(g.term, "  " + lines[i - 1] + "  ");
    }
    // Rows without a line are blanked, so nothing of a longer panel remains.
    for (int i = count + 1; i <= kPanelRows; ++i) {
      MoveCursor(g.term, 2, i + 2);
      WriteRaw(g.term, Blank28());
    }
    return;
  }
  // The inside is emptied first, as the file need not cover all of it.
  for (int row = 2; row <= 11; ++row) {
    MoveCursor(g.term, 2, row);
    WriteRaw(g.term, Blank28());
  }
  MoveCursor(g.term, 1, 2);
  ShowTextFile(g.term, g.config.AnsiPath.text() + name, 255);
}

// Rewrites `count` lines from 1-based `first` and leaves the other rows alone. Numbers outside the
// span are skipped: first 8, count 3 on nine lines writes 8 and 9.
void ShowPanelLines(Context& g, std::span<const Text> lines, int first, int count) {
  for (int i = first; i < first + count; ++i) {
    if (i < 1 || i > static_cast<int>(lines.size())) continue;
    MoveCursor(g.term, 2, i + 2);
    WriteMarkup(g.term, "  " + lines[i - 1] + "  ");
  }
}

// Overwrites single figures in place, which fits only while the statistics panel is showing. The
// figures come from the record passed in, which need not be CurrentPlayer.
void UpdateStatus(Context& g, StatusFields fields, const PlayerRecord& player) {
  if (fields.moves) {
    MoveCursor(g.term, 25, 9);
    WriteMarkup(g.term, "\v1\vw" + Padded(player.MovesLeft, 3));
  }
  if (fields.cash) {
    MoveCursor(g.term, 21, 8);
    WriteMarkup(g.term, "\v1\vw" + Padded(player.Cash, 7));
  }
  if (fields.experience) {
    // One column further left and one digit wider than in DrawStatsPanel, so both end in the same
    // column.
    MoveCursor(g.term, 22, 7);
    WriteMarkup(g.term, "\v1\vw" + Padded(player.Experience, 6));
  }
  if (fields.health) {
    MoveCursor(g.term, 20, 12);
    WriteMarkup(g.term,
                "\v1\vc" + Padded(player.Health, 3) + "\vx/\v0\vc" + Padded(player.MaxHealth, 3));
  }
  if (fields.marker) {
    // The same place RedrawSquare uses. The marker on the square he left is not removed here.
    MoveCursor(g.term, player.MazeX + 31, player.MazeY / 2);
    WriteMarkup(g.term, "\v1\vr▄");
  }
}

// Returns the flag for the next call's square_line_shown: after a new description, whether there
// was a message, otherwise the value passed in.
bool RefreshLevelScreen(Context& g, const LevelRefresh& what) {
  const PlayerRecord& player = g.caller.CurrentPlayer;
  bool shown = what.square_line_shown;
  if (what.full) {
    DrawLevelScreen(g);
    // This must follow the map, which would draw over the marker.
    UpdateStatus(g, {.marker = true}, player);
  }
  if (what.bar) {
    ClearLines(g.term, 16, 16);
    MoveCursor(g.term, 1, 16);
    Text bar;
    if (what.can_move) bar = "\v0\vw<\v1\vwARROW-KEYS\v0>, <\v1\vwU\v0>se Item, ";
    bar += "\v0\vw<\v1\vwO\v0>ther Stuff, <\v1\vwM\v0>essages, ";
    bar += "<\v1\vwR\v0>edraw, <\v1\vwQ\v0>uit";
    WriteMarkupLine(g.term, bar);
  }
  MoveCursor(g.term, 1, 17);
  // An old square line goes first, since the new square may have no message to cover it.
  if (shown) ClearLines(g.term, 17, 17);
  if (what.can_move && what.describe_square) {
    const Text message = SquareMessage(g, player);
    shown = !message.empty();
    if (shown) WriteMarkupLine(g.term, PadRight(message, kSquareLineBytes));
  }
  // The prompt is written last so that the cursor waits behind it for the next key.
  MoveCursor(g.term, 1, 19);
  WriteMarkup(g.term, "\v0\vb[\v1\vcLEVEL" + NumToText(player.MazeLevel) + "\v0\vb] " +
                     "\v1\vbWhat is thy wish, master : \vw");
  return shown;
}

}  // namespace morvek
