// The map of the level screen: one screen row per two maze rows, walls drawn with box
// characters, the special rooms and the things the player knows of as coloured markers.
#include "db/mazes.h"
#include "door/markup.h"
#include "play/context.h"
#include "view/levelscreen.h"

namespace morvek {
namespace {

constexpr int kMapColumn = 31;  // maze column x is drawn at screen column x + 31

// Rooms are looked up in the level maze, the things in the next test in the player's own copy.
bool IsSpecialRoom(std::uint8_t c) { return c == kVending || c == kStore || c == kGatekeeper; }
bool IsKnownThing(std::uint8_t c) { return c == kSleeper || c == kTent || IsTrapCode(c); }

// Box character of an inner wall cell by its solid neighbours.
std::uint8_t InnerWall(bool l, bool r, bool u, bool d) {
  // Adding the four flags counts the solid neighbours; the cases then pick the character whose
  // arms point at them.
  const int solid = l + r + u + d;
  switch (solid) {
    case 0:
      return ' ';
    // A single neighbour at the left or right gives a plain horizontal line. One above or below
    // gives a T piece.
    case 1:
      if (l || r) return Text("─")[0];
      return d ? Text("┬")[0] : Text("┴")[0];
    case 2:
      if (l && r) return Text("─")[0];
      if (l && u) return Text("┘")[0];
      if (l && d) return Text("┐")[0];
      if (r && u) return Text("└")[0];
      if (r && d) return Text("┌")[0];
      return Text("│")[0];
    // With three neighbours, the missing side decides which way the T piece points.
    case 3:
      if (!l) return Text("├")[0];
      if (!r) return Text("┤")[0];
      if (!u) return Text("┬")[0];
      return Text("┴")[0];
    default:
      return Text("┼")[0];
  }
}

// Called for special rooms only, so what is neither store nor vending machine is the gatekeeper.
Text SpecialColour(std::uint8_t master) {
  if (master == kStore) return "\v1\vb";
  if (master == kVending) return "\v1\vp";
  return "\v1\vy";
}

Text KnownColour(std::uint8_t copy) { return IsTrapCode(copy) ? Text("\v0\vw") : Text("\v1\vg"); }

}  // namespace

// Row y is the wall row and y + 1 the row of squares below it; both share one screen row. A marker
// for the square therefore wins over the wall character. A special room appears only once the
// player's copy has Wall 1 there, a known thing by the copy's content alone.
Glyph MapGlyph(const MazeRecord& level_maze, const MazeRecord& player_maze, int x, int y) {
  if (y < MazeRecord::kHeight) {
    if (player_maze.At(x, y + 1).Wall == 1 && IsSpecialRoom(level_maze.At(x, y + 1).Content)) {
      return {Glyph::kSpecialMarker, ' '};
    }
    if (IsKnownThing(player_maze.At(x, y + 1).Content)) return {Glyph::kKnownThing, ' '};
  }
  const auto w = [&](int a, int b) { return level_maze.At(a, b).Wall != 0; };
  const auto ch = [](const Text& t) { return Glyph{Glyph::kCharacter, t[0]}; };
  if (!w(x, y)) return ch(" ");
  // These bounds keep all four neighbours inside the maze; the edges are handled one by one below.
  if (x >= 2 && x <= 38 && y >= 2 && y <= 22) {
    return {Glyph::kCharacter, InnerWall(w(x - 1, y), w(x + 1, y), w(x, y - 1), w(x, y + 1))};
  }
  if (x == 1) {
    if (y == 1) return ch("┌");
    if (y == 23) return ch("└");
    return w(2, y) ? ch("├") : ch("│");
  }
  if (x == 39) {
    if (y == 1) return ch("┐");
    if (y == 23) return ch("┘");
    // Rows 9 and 11 of the right edge have shapes of their own, as the ends on either side of row
    // 10.
    if (y == 9) return w(38, 9) ? ch("┘") : ch(" ");
    if (y == 11) return w(38, 11) ? ch("┐") : ch("│");
    return w(38, y) ? ch("┤") : ch("│");
  }
  // The corners were settled with the side columns, so only the top and bottom edges are left.
  if (y == 1) return w(x, 2) ? ch("┬") : ch("─");
  return w(x, 22) ? ch("┴") : ch("─");
}

Glyph MapGlyph(const Context& g, int x, int y) {
  return MapGlyph(g.caller.LevelMaze, g.caller.PlayerMaze, x, y);
}

// A marker switches back to the wall colour behind itself, because a plain cell carries no colour
// and takes the one in force.
Text MapCellMarkup(const Context& g, int x, int y) {
  const Glyph glyph = MapGlyph(g, x, y);
  switch (glyph.kind) {
    case Glyph::kSpecialMarker:
      return SpecialColour(g.caller.LevelMaze.At(x, y + 1).Content) + "▄\v0\vc";
    case Glyph::kKnownThing:
      return KnownColour(g.caller.PlayerMaze.At(x, y + 1).Content) + "▄\v0\vc";
    case Glyph::kCharacter:
      break;
  }
  Text t;
  t.PushBack(glyph.ch);
  return t;
}

// Takes the row of the square, not of the wall: square row 6 goes to screen row 3 and is drawn
// from wall row 5, as DrawMap does. A plain cell gets the wall colour here, since no run before it
// has set one.
void RedrawSquare(Context& g, int x, int y) {
  MoveCursor(g.term, x + kMapColumn, y / 2);
  Text cell = MapCellMarkup(g, x, y - 1);
  if (MapGlyph(g, x, y - 1).kind == Glyph::kCharacter) cell = "\v0\vc" + cell;
  WriteMarkup(g.term, cell);
}

void DrawMap(Context& g) {
  MoveCursor(g.term, kMapColumn, 1);
  WriteMarkup(g.term, "\v0\vc");
  for (int y = 1; y <= MazeRecord::kHeight; y += 2) {
    MoveCursor(g.term, kMapColumn + 1, (y + 1) / 2);
    // One write per run of cells; a row of markers is longer than one text holds.
    Text run;
    for (int x = 1; x <= MazeRecord::kWidth; ++x) {
      const Text cell = MapCellMarkup(g, x, y);
      // A marker takes 9 bytes with its colour codes, so 28 of them make 252 and the next one
      // starts a new run. Without this the text would be cut at 255.
      if (run.size() + cell.size() > Text::kMax) {
        WriteMarkup(g.term, run);
        run = Text();
      }
      run += cell;
    }
    WriteMarkup(g.term, run);
  }
}

}  // namespace morvek
