// The level screen as the caller sees it, and the map glyph rules.
#include <gtest/gtest.h>

#include <string>

#include "db/mazes.h"
#include "support/caller_screen.h"
#include "support/game_fixture.h"
#include "unit/castle_world_test.h"
#include "view/levelscreen.h"

namespace morvek::testing {
namespace {

// A level whose every cell is open, so that each test makes solid only what it needs.
MazeRecord OpenLevel() {
  MazeRecord m;
  for (auto& column : m.Cells) column.fill(MazeCell{0, ' '});
  return m;
}

// In a player's copy, Wall means that the player has seen the cell, not that it is solid, and
// Content holds what he knows of there. The glyph tests need this blank copy so that no marker
// stands in for a line character.
MazeRecord BlankCopy() {
  MazeRecord m;
  ClearPlayerMaze(m);
  return m;
}

// A lone neighbour above or below still gives a tee ("┴", "┬"), while a lone one at the side gives
// a plain "─". A solid cell with no solid neighbour is drawn blank, just like an open one.
TEST(MapGlyph, InnerCellByItsSolidNeighbours) {
  // Neighbours of (10, 5): L (9, 5), R (11, 5), U (10, 4), D (10, 6).
  struct Case {
    bool l, r, u, d;
    Text glyph;
  };
  // The 16 rows are all the combinations of the four flags, in the order left, right, up, down.
  // For example {1, 0, 1, 0} has walls to the left and above, which makes "┘".
  const Case cases[] = {
      {0, 0, 0, 0, " "}, {1, 0, 0, 0, "─"}, {0, 1, 0, 0, "─"}, {0, 0, 1, 0, "┴"},
      {0, 0, 0, 1, "┬"}, {1, 1, 0, 0, "─"}, {1, 0, 1, 0, "┘"}, {1, 0, 0, 1, "┐"},
      {0, 1, 1, 0, "└"}, {0, 1, 0, 1, "┌"}, {0, 0, 1, 1, "│"}, {1, 1, 1, 0, "┴"},
      {1, 1, 0, 1, "┬"}, {1, 0, 1, 1, "┤"}, {0, 1, 1, 1, "├"}, {1, 1, 1, 1, "┼"},
  };
  const MazeRecord copy = BlankCopy();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "L" << c.l << " R" << c.r << " U" << c.u << " D" << c.d);
    // A fresh level for each case, or walls set by the case before would count as neighbours.
    MazeRecord m = OpenLevel();
    m.At(10, 5).Wall = 1;
    m.At(9, 5).Wall = c.l;
    m.At(11, 5).Wall = c.r;
    m.At(10, 4).Wall = c.u;
    m.At(10, 6).Wall = c.d;
    EXPECT_EQ(MapGlyph(m, copy, 10, 5), (Glyph{Glyph::kCharacter, Ch(c.glyph)}));
  }
  MazeRecord m = OpenLevel();  // an open cell is blank whatever surrounds it
  m.At(9, 5).Wall = m.At(11, 5).Wall = m.At(10, 4).Wall = m.At(10, 6).Wall = 1;
  EXPECT_EQ(MapGlyph(m, copy, 10, 5), (Glyph{Glyph::kCharacter, ' '}));
}

// The outer wall runs over columns 1 to 39 and rows 1 to 23. Corners are fixed, and an edge cell
// asks only whether its one inner neighbour is solid. The right edge differs at rows 9 and 11,
// around the castle door in row 10: without a solid neighbour (39, 9) is blank, since no wall goes
// on below it, while (39, 11) is "│".
TEST(MapGlyph, EdgesAndTheCastleDoorRows) {
  struct Case {
    int x, y;
    int nx, ny;  // the one inner neighbour the edge rule looks at (0: none)
    bool solid;
    Text glyph;
  };
  const Case cases[] = {
      {1, 1, 0, 0, false, "┌"},     {1, 23, 0, 0, false, "└"},   {1, 5, 2, 5, true, "├"},
      {1, 5, 2, 5, false, "│"},     {39, 1, 0, 0, false, "┐"},   {39, 23, 0, 0, false, "┘"},
      {39, 5, 38, 5, true, "┤"},    {39, 5, 38, 5, false, "│"},  {39, 9, 38, 9, true, "┘"},
      {39, 9, 38, 9, false, " "},   {39, 11, 38, 11, true, "┐"}, {39, 11, 38, 11, false, "│"},
      {20, 1, 20, 2, true, "┬"},    {20, 1, 20, 2, false, "─"},  {20, 23, 20, 22, true, "┴"},
      {20, 23, 20, 22, false, "─"},
  };
  const MazeRecord copy = BlankCopy();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ") " << c.solid);
    MazeRecord m = OpenLevel();
    m.At(c.x, c.y).Wall = 1;
    // Maze coordinates start at 1, so 0 can stand for "no neighbour"; the corner cases must skip
    // this write.
    if (c.nx != 0) m.At(c.nx, c.ny).Wall = c.solid;
    EXPECT_EQ(MapGlyph(m, copy, c.x, c.y), (Glyph{Glyph::kCharacter, Ch(c.glyph)}));
  }
}

// A wall character also stands for the room under it, here (10, 6) under the wall (10, 5). What it
// shows comes from two places: the master level counts only where the copy's Wall says seen, and
// then only for 'S', 'V' and 'G'. The copy's own Content, a trap number from 1 to 20, 'P' or 'T',
// counts even where Wall is 0. A key, trap or body known only to the master level stays hidden
// though the room was seen, so the map gives nothing away.
TEST(MapGlyph, RoomBelowShowsWhatThePlayerHasSeenOrMet) {
  struct Case {
    const char* what;
    std::uint8_t master;
    std::uint8_t seen;
    std::uint8_t copy;
    Glyph::Kind kind;
  };
  const Case cases[] = {
      {"store seen", 'S', 1, ' ', Glyph::kSpecialMarker},
      {"store unseen", 'S', 0, ' ', Glyph::kCharacter},
      {"vending seen", 'V', 1, ' ', Glyph::kSpecialMarker},
      {"gatekeeper seen", 'G', 1, ' ', Glyph::kSpecialMarker},
      {"key seen", 'K', 1, ' ', Glyph::kCharacter},
      {"unknown trap", 7, 1, ' ', Glyph::kCharacter},
      {"known trap 1", 1, 0, 1, Glyph::kKnownThing},
      {"known trap 20", 20, 0, 20, Glyph::kKnownThing},
      {"21 is no trap", ' ', 0, 21, Glyph::kCharacter},
      {"body met", ' ', 0, 'P', Glyph::kKnownThing},
      {"tent met", ' ', 0, 'T', Glyph::kKnownThing},
      {"body not met", 'P', 1, ' ', Glyph::kCharacter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MazeRecord m = OpenLevel();
    MazeRecord copy = BlankCopy();
    m.At(10, 5).Wall = 1;
    m.At(10, 6).Content = c.master;
    copy.At(10, 6).Wall = c.seen;
    copy.At(10, 6).Content = c.copy;
    // Only the kind is compared, as the wall's own character is covered by the tests above.
    EXPECT_EQ(MapGlyph(m, copy, 10, 5).kind, c.kind);
  }
  MazeRecord m = OpenLevel();  // the bottom row has no room below it
  MazeRecord copy = BlankCopy();
  m.At(10, 23).Wall = 1;
  EXPECT_EQ(MapGlyph(m, copy, 10, 23), (Glyph{Glyph::kCharacter, Ch("─")}));
}

// Run on both kinds of caller terminal: the screen must be the same on each.
class LevelScreenTest : public RemoteGameTest,
                        public ::testing::WithParamInterface<CallerTerminal> {
 protected:
  // The marks on the player's copy must follow ClearPlayerMaze, which would wipe them. The
  // expected numbers in the tests below, such as 500 cash and 300 moves, are those of Walker().
  LevelScreenTest() : seen_(GetParam()) {
    seen_.ShowBbsScreen();
    g().caller.LevelMaze = KnownLevel();
    ClearPlayerMaze(g().caller.PlayerMaze);
    g().caller.PlayerMaze.At(kStoreX, kStoreY).Wall = 1;  // the store has been seen
    g().caller.PlayerMaze.At(30, 10).Content = 4;         // and a trap he set
    g().caller.CurrentPlayer = Walker();
  }
  // Feeds what the game has sent since the last call into the one screen that lives as long as the
  // test. Drawing therefore adds up, and a test can check what a later call leaves standing or
  // clears. The result is a reference, so one taken earlier shows the later state too.
  CallerScreen& Seen() {
    seen_.Feed(caller().TakeSent());
    return seen_;
  }
  CallerScreen seen_;
};

TEST_P(LevelScreenTest, FullScreen) {
  // The result tells whether a square line was shown. The player stands on the empty room (36,
  // 10), so there is none.
  const bool shown = RefreshLevelScreen(
      g(), {.full = true, .bar = true, .can_move = true, .describe_square = true});
  EXPECT_FALSE(shown);
  const CallerScreen& s = Seen();
  EXPECT_EQ(s.Row(1).substr(0, 30), Cp("┌─────────┤ ARAGORN ├────────┐"));
  // At() and Foreground() count columns from 1, while substr() on a row counts from 0: column 13
  // is the first letter of the name, after the corner, nine dashes, "┤" and a blank.
  EXPECT_EQ(s.Foreground(13, 1), 10);  // the name in bright green
  EXPECT_EQ(s.Row(2).substr(0, 30), Cp("│                            │"));
  EXPECT_EQ(s.Row(3).substr(0, 30), Cp("│  Offensive Ability     10  │"));
  EXPECT_EQ(s.Row(7).substr(0, 30), Cp("│  Experience Points      1  │"));
  EXPECT_EQ(s.Row(8).substr(0, 30), Cp("│  Cash on Hand         500  │"));
  EXPECT_EQ(s.Row(9).substr(0, 30), Cp("│  Moves left today     300  │"));
  EXPECT_EQ(s.Row(11).substr(0, 30), Cp("│                            │"));
  EXPECT_EQ(s.Row(12).substr(0, 30), Cp("└─────────────┤ HP  21/ 21 ├─┘"));

  // The map: corners, the corridor row, the seen store, the known trap, the player.
  EXPECT_EQ(s.At(32, 1), Ch("┌"));
  // Maze column x lands in screen column x + 31, and each screen row r covers two maze rows: it
  // draws wall row 2r - 1 and marks the rooms of row 2r on it. So (39, 23) is at column 70, row
  // 12, and the room (30, 10) is at column 61, row 5.
  EXPECT_EQ(s.At(70, 1), Ch("┐"));
  EXPECT_EQ(s.At(32, 12), Ch("└"));
  EXPECT_EQ(s.At(70, 12), Ch("┘"));
  EXPECT_EQ(s.At(70, 5), Ch("┘"));     // (39, 9) above the open door
  EXPECT_EQ(s.At(70, 6), Ch("│"));     // (39, 11) below it, beside the open slot (38, 11)
  EXPECT_EQ(s.At(69, 5), Ch("▄"));     // the store, seen
  // Store, trap and player all use "▄", so only the colour tells them apart: 12, 7 and 9.
  EXPECT_EQ(s.Foreground(69, 5), 12);  // bright blue in the caller's palette order
  // The level also has a vending machine in this room, as the square line test shows, but the copy
  // does not mark the room as seen, so the trap is what appears.
  EXPECT_EQ(s.At(61, 5), Ch("▄"));     // the trap he knows of on (30, 10)
  EXPECT_EQ(s.Foreground(61, 5), 7);
  EXPECT_EQ(s.At(67, 5), Ch("▄"));  // the player on (36, 10)
  EXPECT_EQ(s.Foreground(67, 5), 9);
  EXPECT_EQ(s.At(51, 5), Ch("─"));  // the key on (20, 10) never shows
  EXPECT_EQ(s.At(33, 1), Ch("─"));  // the gatekeeper on (2, 2) is not seen yet
  EXPECT_EQ(s.At(34, 2), Ch("┼"));  // the post (3, 3)

  EXPECT_EQ(s.Row(2).substr(71), "  Legend");
  EXPECT_EQ(s.Row(4).substr(71), Cp("■ Store"));
  EXPECT_EQ(s.Row(6).substr(71), "  Machine");
  EXPECT_EQ(s.Row(11).substr(71), "  Keeper");
  // Row() drops trailing blanks, which is why blank rows compare equal to "" and the texts here
  // can be given without padding.
  EXPECT_EQ(s.Row(13), Cp(Text::Repeat(Ch("─"), 79)));
  EXPECT_EQ(s.Row(14), "Castle of Morvek v1.0 - Quillforge");
  EXPECT_EQ(s.Row(16), "<ARROW-KEYS>, <U>se Item, <O>ther Stuff, <M>essages, <R>edraw, <Q>uit");
  EXPECT_EQ(s.Row(17), "");
  EXPECT_EQ(s.Row(19), "[LEVEL1] What is thy wish, master :");
  EXPECT_EQ(s.CursorRow(), 19);
  // The prompt is 35 characters long and a blank follows it, which leaves the cursor in column 37.
  EXPECT_EQ(s.CursorColumn(), 37);
}

TEST_P(LevelScreenTest, SquareLineAndBarFollowTheSquareAndCanMove) {
  PlayerRecord& p = g().caller.CurrentPlayer;
  struct Case {
    const char* what;
    int x, y;
    std::uint8_t killed;
    bool can_move;
    std::string line;
  };
  // The gatekeeper and the stairs share the square (2, 2): on level 1, GatekeepersKilled going
  // from 0 to 1 turns one into the other. Without moves even the store square gets no line.
  const Case cases[] = {
      {"store", kStoreX, kStoreY, 0, true, "You see the general store, you may <E>nter"},
      {"vending", 30, 10, 0, true, "You see a vending machine in the wall, <V>end a little"},
      {"gatekeeper", 2, 2, 0, true, "You see this level's gatekeeper, you may <A>dvance"},
      {"stairs", 2, 2, 1, true, "You see stairs going up, you may <A>scend to the next level"},
      {"no moves", kStoreX, kStoreY, 0, false, ""},
      {"empty", 36, 10, 0, true, ""},
  };
  // All cases draw on the same screen, so "no moves" also checks that the stairs line before it is
  // gone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p.MazeX = static_cast<std::uint8_t>(c.x);
    p.MazeY = static_cast<std::uint8_t>(c.y);
    p.GatekeepersKilled = c.killed;
    const bool shown = RefreshLevelScreen(
        g(), {.full = true, .bar = true, .can_move = c.can_move, .describe_square = true});
    CallerScreen& s = Seen();
    EXPECT_EQ(shown, !c.line.empty());
    EXPECT_EQ(s.Row(17), c.line);
    EXPECT_EQ(s.Row(16).rfind("<ARROW-KEYS>", 0) == 0, c.can_move) << s.Row(16);
  }
  // A shown square line is cleared when the player has walked on.
  p.MazeX = 36;
  p.MazeY = 10;
  EXPECT_FALSE(RefreshLevelScreen(
      g(), {.can_move = true, .square_line_shown = true, .describe_square = true}));
  EXPECT_EQ(Seen().Row(17), "");
}

TEST_P(LevelScreenTest, NameCentredInTheFrame) {
  struct Case {
    const char* name;
    std::string top;
  };
  // The frame stays 30 columns wide: a name of n letters leaves 24 - n dashes, and an odd one goes
  // to the left. With 19 letters that makes 3 and 2, with 20 letters 2 and 2, and with no name 12
  // and 12.
  const Case cases[] = {
      {"ABCDEFGHIJKLMNOPQRST", Cp("┌──┤ ABCDEFGHIJKLMNOPQRST ├──┐")},
      {"", Cp("┌────────────┤  ├────────────┐")},
      {"ABCDEFGHIJKLMNOPQRS", Cp("┌───┤ ABCDEFGHIJKLMNOPQRS ├──┐")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerRecord& p = g().caller.CurrentPlayer;
    p = Walker();
    p.CharacterName = Text::Bytes(c.name);
    DrawCharacterFrame(g());
    EXPECT_EQ(Seen().Row(1).substr(0, 30), c.top);
  }
}

TEST_P(LevelScreenTest, PanelWithTheLevelKeyAndNumbersThatOverflow) {
  PlayerRecord& p = g().caller.CurrentPlayer;
  p = Walker();
  p.LastLevelKey = 1;
  p.Cash = 123456789;
  // Draws the panel without the frame, so its rows begin with blanks where the border would be.
  DrawStatsPanel(g());
  const CallerScreen& s = Seen();
  EXPECT_EQ(s.Row(10), "");
  const std::size_t at = s.Row(11).find("LEVEL KEY");
  ASSERT_NE(at, std::string::npos) << s.Row(11);
  EXPECT_EQ(s.Foreground(static_cast<int>(at) + 1, 11), 10);
  // The cash field holds seven digits and keeps the last ones, so 123456789 shows as 3456789 and
  // the column stays aligned.
  EXPECT_EQ(s.Row(8), "   Cash on Hand     3456789");
}

TEST_P(LevelScreenTest, UpdateStatusRewritesOnlyItsFields) {
  RefreshLevelScreen(g(), {.full = true, .bar = true, .can_move = true});
  Seen();
  // A separate copy: CurrentPlayer keeps its old values, so the new numbers on the screen can only
  // come from the record passed to UpdateStatus.
  PlayerRecord p = g().caller.CurrentPlayer;
  p.MovesLeft = 7;
  p.Cash = 1234;
  p.Experience = 54321;
  p.Health = 5;
  p.Offense = 99;  // not one of the fields: stays as drawn
  UpdateStatus(g(), {.moves = true, .cash = true, .experience = true, .health = true}, p);
  const CallerScreen& s = Seen();
  // A shorter number must also blank the old digits: 7 replaces 300 and 5 replaces 21 with nothing
  // left over.
  EXPECT_EQ(s.Row(9).substr(0, 30), Cp("│  Moves left today       7  │"));
  EXPECT_EQ(s.Row(8).substr(0, 30), Cp("│  Cash on Hand        1234  │"));
  EXPECT_EQ(s.Row(7).substr(0, 30), Cp("│  Experience Points  54321  │"));
  EXPECT_EQ(s.Row(12).substr(0, 30), Cp("└─────────────┤ HP   5/ 21 ├─┘"));
  EXPECT_EQ(s.Row(3).substr(0, 30), Cp("│  Offensive Ability     10  │"));
}

TEST_P(LevelScreenTest, PanelLinesAndPanelPicture) {
  const Text lines[] = {"one", "two", "three"};
  ShowPanel(g(), "ARRAY", lines);
  ShowPanelLines(g(), std::span<const Text>(lines), 3, 1);
  CallerScreen& s = Seen();
  EXPECT_EQ(s.Row(3).substr(0, 7), "   one");
  EXPECT_EQ(s.Row(5).substr(0, 9), "   three");
  dir_.WriteFile("ansi/pic.ans", "PICTURE\r\n");
  // Given only a name, ShowPanel shows the picture from ansi/. It must clear the panel first: the
  // picture fills row 2 alone, and "one" has to vanish from row 3.
  ShowPanel(g(), "pic.ans");
  EXPECT_EQ(Seen().Row(2).substr(0, 7), "PICTURE");
  EXPECT_EQ(seen_.Row(3), "");
}

// Runs each TEST_P above once per terminal. The parameter's printed form becomes part of the test
// name, so it has to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Terminals, LevelScreenTest, ::testing::ValuesIn(kCallerTerminals),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace morvek::testing
