// The level screen: the character panel, the map of the level, the legend, and the command
// bar, square line and prompt below them. Screen regions (rows 24 and 25 are the sysop's):
// panel columns 1-30 of rows 1-12, map columns 32-70 of rows 1-12, legend from column 72,
// command bar row 16, square line row 17, prompt row 19, event text rows 16-23.
#pragma once

#include <cstdint>
#include <span>

#include "db/maze_record.h"
#include "db/player_record.h"
#include "text/text.h"

namespace morvek {

struct Context;

// The caller's numbers drawn here are those of CurrentPlayer, except where a record is
// given.

// Clears the screen and draws everything but rows 16-19.
void DrawLevelScreen(Context& g);
// The panel's border with the centred name and the hit points, then the legend.
void DrawCharacterFrame(Context& g);
void DrawLegend(Context& g);
// The seven (nine with this level's key) stats lines in the panel.
void DrawStatsPanel(Context& g);
// `name` "ARRAY": the markup lines in the panel, line i on row i + 2, the other rows of
// 2-11 blanked (at most 9 lines). Any other name: the panel is blanked and the screen file
// AnsiPath + name is typed into it.
void ShowPanel(Context& g, const Text& name, std::span<const Text> lines = {});
// Lines first .. first + count - 1 (1-based) of `lines` on their panel rows, the other
// rows left as they are.
void ShowPanelLines(Context& g, std::span<const Text> lines, int first, int count);
// The whole map.
void DrawMap(Context& g);

// What one map position shows: a wall or blank character, the marker of a special room the
// player has seen (store, vending machine, gatekeeper), or the marker of a thing his copy
// remembers (a trap, a body, a tent).
struct Glyph {
  enum Kind : std::uint8_t { kCharacter, kSpecialMarker, kKnownThing };
  Kind kind = kCharacter;
  std::uint8_t ch = ' ';  // the CP437 character of a kCharacter
  friend bool operator==(const Glyph&, const Glyph&) = default;
};
// The glyph of map position (x, y), y odd 1..23, drawn on screen row (y + 1) / 2 for maze
// rows y and y + 1.
Glyph MapGlyph(const MazeRecord& level_maze, const MazeRecord& player_maze, int x, int y);
Glyph MapGlyph(const Context& g, int x, int y);
// The markup the map writes for position (x, y), y odd: a marker in its colour followed by
// "\v0\vc", or the plain character.
Text MapCellMarkup(const Context& g, int x, int y);
// Takes the player's marker off room (x, y), y even: moves to (x + 31, y / 2) and writes
// the map glyph of (x, y - 1), a plain character in the map colour.
void RedrawSquare(Context& g, int x, int y);

// The fields UpdateStatus rewrites.
struct StatusFields {
  bool moves = false;
  bool cash = false;
  bool experience = false;
  bool health = false;
  bool marker = false;  // the player's position on the map
};
// Rewrites the chosen numbers of the panel in place, in the order of the fields above, from
// `player`: the caller's record, or a working copy of it whose numbers are not his yet.
void UpdateStatus(Context& g, StatusFields fields, const PlayerRecord& player);

struct LevelRefresh {
  bool full = false;               // the whole level screen
  bool bar = false;                // the command bar on row 16
  bool can_move = false;           // offer the moving and item commands
  bool square_line_shown = false;  // row 17 holds a square message, to be cleared
  bool describe_square = false;    // describe the player's square on row 17
};
// Redraws what `what` asks, then the prompt on row 19. Returns the new square_line_shown:
// set when a square message was written, clear when describe_square found nothing to say,
// otherwise as given.
bool RefreshLevelScreen(Context& g, const LevelRefresh& what);

}  // namespace morvek
