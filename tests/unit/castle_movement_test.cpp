// Steps through the maze: walls, the castle door, the move budget, the seen flags and the
// partial redraw of the map.
#include <gtest/gtest.h>

#include "castle/levelloop.h"
#include "db/mazes.h"
#include "unit/castle_world_test.h"
#include "view/levelscreen.h"

namespace morvek::testing {
namespace {

// Puts the walker at (36, 10) on the known level with an empty maze copy of his own, without a
// database visit. Tests call TakeStep directly and then read the record, the maze copy and the
// bytes sent to the caller.
class StepTest : public RemoteGameTest {
 protected:
  StepTest() {
    g().caller.LevelMaze = KnownLevel();
    ClearPlayerMaze(g().caller.PlayerMaze);
    g().caller.CurrentPlayer = Walker();
    SeedQuietSteps(g(), 12);  // more than any test here takes
  }
  PlayerRecord& P() { return g().caller.CurrentPlayer; }
  void PlaceAt(int x, int y) {
    P().MazeX = static_cast<std::uint8_t>(x);
    P().MazeY = static_cast<std::uint8_t>(y);
  }
};

// Rooms lie on even coordinates with the slot between them on the odd one, so north from (36, 10)
// tests (36, 9), which is solid. The slot east of the store is open, yet the step is still
// refused. A step costs two moves, so one move left is not enough.
TEST_F(StepTest, StepsThatDoNotMoveCostNothingAndMarkTheSquareSeen) {
  struct Case {
    const char* what;
    int x, y;
    Step step;
    std::uint16_t moves;
    std::uint8_t alive;
  };
  const Case cases[] = {
      {"solid slot north", 36, 10, Step::kNorth, 300, 1},
      {"solid slot south", 36, 10, Step::kSouth, 300, 1},
      {"castle door east of the store", kStoreX, kStoreY, Step::kEast, 300, 1},
      {"one move left", 34, 10, Step::kEast, 1, 1},
      {"dead", 34, 10, Step::kEast, 300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearPlayerMaze(g().caller.PlayerMaze);
    PlaceAt(c.x, c.y);
    P().MovesLeft = c.moves;
    P().Alive = c.alive;
    TakeStep(g(), c.step);
    EXPECT_EQ(P().MazeX, c.x);
    EXPECT_EQ(P().MazeY, c.y);
    EXPECT_EQ(P().MovesLeft, c.moves);
    // In the player's own copy Wall 1 means the square has been seen; in the level maze Wall 0
    // means the way is open.
    EXPECT_EQ(g().caller.PlayerMaze.At(c.x, c.y).Wall, 1);
    EXPECT_EQ(caller().TakeSent(), "") << "no message";
  }
}

// Each number-pad digit and the cursor key that stands for it take the same step, which
// tests only the slot on its own side.
TEST_F(StepTest, EachDirectionTestsOnlyItsSlot) {
  struct Case {
    char digit;
    Key cursor;
    int x, y;  // from
    int to_x, to_y;
  };
  // The walker at (38, 12) has an open slot only to the north, at (38, 11), so the step up fails
  // if it tests any other side.
  const Case cases[] = {
      {'6', Key::kRight, 34, 10, 36, 10},
      {'4', Key::kLeft, 34, 10, 32, 10},
      {'2', Key::kDown, kStoreX, kStoreY, kStoreX, 12},
      {'8', Key::kUp, kStoreX, 12, kStoreX, kStoreY},
  };
  for (const Case& c : cases) {
    for (const Key key : {Key(c.digit), c.cursor}) {
      SCOPED_TRACE(::testing::PrintToString(key));
      ClearPlayerMaze(g().caller.PlayerMaze);
      PlaceAt(c.x, c.y);
      // Restored for each key, so that 298 is the cost of exactly one step.
      P().MovesLeft = 300;
      const std::optional<Step> step = StepOf(key);
      ASSERT_TRUE(step.has_value());
      TakeStep(g(), *step);
      EXPECT_EQ(P().MazeX, c.to_x);
      EXPECT_EQ(P().MazeY, c.to_y);
      EXPECT_EQ(P().MovesLeft, 298);
      EXPECT_EQ(g().caller.PlayerMaze.At(c.to_x, c.to_y).Wall, 1);
      EXPECT_EQ(g().caller.PlayerMaze.At(c.x, c.y).Wall, 0) << "only the new square is marked";
    }
  }
  for (const Key other : {Key('5'), Key('E'), Key(Key::kUnused), Key(Key::kEscape)}) {
    EXPECT_FALSE(StepOf(other).has_value()) << ::testing::PrintToString(other);
  }
}

TEST_F(StepTest, LastTwoMovesAreKeptOnOccupiedSquares) {
  struct Case {
    std::uint8_t content;
    std::uint16_t left;
  };
  // Nobody sleeps on the body or in the tent: their encounters clear the square and end.
  dir_.WriteFile("db/players.db", "");
  // Two moves are just enough for a step. On an empty square they are spent and 0 remain; on each
  // of the occupied ones the player arrives but keeps his 2.
  const Case cases[] = {{' ', 0}, {'S', 2}, {'G', 2}, {'K', 2}, {'V', 2}, {'P', 2}, {'T', 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    caller().Type("\r");  // a tent found may pause for Enter
    // The level is rebuilt for each case, as an encounter may have cleared the square in the case
    // before.
    g().caller.LevelMaze = KnownLevel();
    g().caller.LevelMaze.At(36, 10).Content = c.content;
    PlaceAt(34, 10);
    P().MovesLeft = 2;
    // The value that picking up the key on level 1 leaves in the record.
    P().LastLevelKey = 1;
    TakeStep(g(), Step::kEast);
    EXPECT_EQ(P().MazeX, 36);
    EXPECT_EQ(P().MovesLeft, c.left);
  }
}

TEST_F(StepTest, TheScreenGetsOnlyThePartialUpdates) {
  g().caller.PlayerMaze.At(kStoreX, kStoreY).Wall = 1;
  // The full drawing is fed to the terminal first, because the step sends only changes and they
  // make sense only on top of it.
  RefreshLevelScreen(g(), {.full = true, .bar = true, .can_move = true});
  CallerScreen seen;
  seen.Feed(caller().TakeSent());
  TakeStep(g(), Step::kEast);  // (36, 10) to the store
  const std::string step = caller().TakeSent();
  seen.Feed(step);
  EXPECT_EQ(seen.Row(9).substr(0, 30), Cp("│  Moves left today     298  │"));
  // Maze column 36 is drawn at screen column 67 and the store's 38 at 69, an offset of 31; maze
  // row 10 is drawn on screen row 5.
  EXPECT_EQ(seen.At(67, 5), Ch("─")) << "the old square shows its map glyph again";
  EXPECT_EQ(seen.Foreground(67, 5), 6);
  EXPECT_EQ(seen.At(69, 5), Ch("▄"));
  EXPECT_EQ(seen.Foreground(69, 5), 9) << "the player in red over the store";
  EXPECT_EQ(step.find("\033[2J"), std::string::npos);
  EXPECT_LT(step.size(), 80u);

  // Leaving the store square redraws its blue marker.
  TakeStep(g(), Step::kWest);
  seen.Feed(caller().TakeSent());
  EXPECT_EQ(seen.At(69, 5), Ch("▄"));
  EXPECT_EQ(seen.Foreground(69, 5), 12);
}

TEST_F(StepTest, SpendingTheLastMovesDropsTheMovingCommands) {
  RefreshLevelScreen(g(), {.full = true, .bar = true, .can_move = true});
  CallerScreen seen;
  seen.Feed(caller().TakeSent());
  // The step from here ends on (34, 10), which is empty. On an occupied square the last two moves
  // would be kept and the command bar would not change.
  PlaceAt(32, 10);
  P().MovesLeft = 2;
  TakeStep(g(), Step::kEast);
  seen.Feed(caller().TakeSent());
  EXPECT_EQ(P().MovesLeft, 0);
  EXPECT_EQ(seen.Row(16), "<O>ther Stuff, <M>essages, <R>edraw, <Q>uit");
  EXPECT_EQ(seen.Row(9).substr(0, 30), Cp("│  Moves left today       0  │"));
}

}  // namespace
}  // namespace morvek::testing
