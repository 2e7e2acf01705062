// Traps: the amount rule and the five effects, walking onto a trap (sprung, passed, spotted,
// known), a sprung trap's clearing, news and deaths, the fall to the level below with its
// saves, and the setter finding his trap gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "castle/levelloop.h"
#include "db/mazes.h"
#include "platform/files.h"
#include "shops/traps.h"
#include "unit/shops_world_test.h"

namespace morvek::testing {
namespace {

// Exercises traps from the bare rules up to whole steps through a level. Two tables call
// TrapAmount and TrapEffectOn with plain arguments; the other tests use TrapTest, which places the
// caller beside a trap and lets TakeStep or QuitInMaze meet it. Where a chosen chance matters,
// SeedDraws fixes it between the placing and the step. The checks then look at three places: the
// screen as it stood at the ENTER pause, the state in memory (the player, the master maze and the
// caller's own copy), and the files after a lost line, a fall or a failed write.
constexpr int kTrapX = 34;  // one step west of the walker's (36, 10)
constexpr int kTrapY = 10;

// Seeds the game so that its next draws, Random(n) for each n of `ranges` in turn, satisfy
// `want`.
void SeedDraws(Game& g, const std::vector<int>& ranges,
               const std::function<bool(const std::vector<int>&)>& want) {
  // Tries seeds in order and keeps the first that fits. The trial generator must be asked for the
  // same ranges in the same order as the code under test, since one draw more or less in between
  // shifts all that follow.
  for (std::uint32_t seed = 1; seed < 100000; ++seed) {
    Random r(seed);
    std::vector<int> draws;
    for (int n : ranges) draws.push_back(r(n));
    if (want(draws)) {
      // Seeds the game's generator anew, so the trial draws are not used up and the next call in
      // the game gets the first of them.
      g.random.Seed(seed);
      return;
    }
  }
  // A nonfatal failure: the test runs on with whatever seed the game had, so later mismatches in
  // the same test may only follow from this one.
  ADD_FAILURE() << "no seed gives the draws wanted";
}

// The amount is low + 1 + draw, and for 'M' and 'X' an odd result goes up to the next even number.
// With 'M' 4..9 the draw 2 gives 7, raised to 8, and the draw 4 gives 9, raised to 10, so the
// rounding can pass the high bound.
TEST(TrapAmount, FromTheLowBoundExclusiveAndEvenForMoves) {
  struct Case {
    std::uint8_t effect;
    std::uint16_t low, high;
    std::vector<int> amounts;  // for the draws 0, 1, 2, ...
  };
  const Case cases[] = {
      {'H', 5, 10, {6, 7, 8, 9, 10}},
      {'M', 4, 9, {6, 6, 8, 8, 10}},  // 5, 7 and 9 are raised by one
      {'X', 0, 3, {2, 2, 4}},
      {'C', 24, 27, {25, 26, 27}},
      {'H', 10, 10, {11}},  // equal bounds
      {'M', 10, 10, {12}},
  };
  for (const Case& c : cases) {
    TrapRecord trap = TrapOf(1, c.effect, c.low, c.high);
    // The draw is handed in as an argument, so the table needs no seeding; the index in `amounts`
    // is the draw itself.
    for (std::size_t draw = 0; draw < c.amounts.size(); ++draw) {
      EXPECT_EQ(TrapAmount(trap, static_cast<int>(draw)), c.amounts[draw])
          << c.effect << " " << c.low << ".." << c.high << " draw " << draw;
    }
  }
}

// TrapEffectOn gets an amount already worked out, changes the record in place and returns the line
// to show. The rows pin the limits: health and cash stop at 0, moves stop at 0 for 'M' but at 2 in
// the mist (10 - 20 leaves 2), and level 1 has nothing below it.
TEST(TrapEffect, EachEffectChangesItsFieldAndSaysSo) {
  struct Case {
    const char* what;
    std::uint8_t effect;
    int v;
    std::int16_t health;
    std::int32_t cash;
    std::uint16_t moves;
    std::uint8_t level;
    const char* text;
    std::int16_t health_after;
    std::int32_t cash_after;
    std::uint16_t moves_after;
    std::uint8_t level_after;
  };
  const Case cases[] = {
      {"hit points", 'H', 7, 8, 100, 50, 3, "You loose 7 hitpoints!", 1, 100, 50, 3},
      {"all the hit points", 'H', 8, 8, 100, 50, 3, "You loose 8 hitpoints!", 0, 100, 50, 3},
      {"more than all", 'H', 30, 8, 100, 50, 3, "You loose 30 hitpoints!", 0, 100, 50, 3},
      {"a quarter of the cash", 'C', 25, 8, 1000, 50, 3, "25% of your money is lost!", 8, 750, 50,
       3},
      {"past 16 bits", 'C', 50, 8, 3000000, 50, 3, "50% of your money is lost!", 8, 1500000, 50, 3},
      {"more than all the cash", 'C', 150, 8, 1000, 50, 3, "150% of your money is lost!", 8, 0, 50,
       3},
      {"moves", 'M', 6, 8, 100, 50, 3, "6 moves are lost in your struggle.", 8, 100, 44, 3},
      {"the last moves", 'M', 6, 8, 100, 6, 3,
       "After getting yourself free, you are too tired to continue", 8, 100, 0, 3},
      {"a level down", 'L', 1, 8, 100, 50, 5, "You have fell down 1 level ...", 8, 100, 50, 4},
      {"no level below", 'L', 1, 8, 100, 50, 1, "You have fell down 0 levels (haha)", 8, 100, 50,
       1},
      {"the mist", 'X', 20, 8, 100, 30, 3, "After wandering for sometime, you escape the myst", 8,
       100, 10, 3},
      {"lost in the mist", 'X', 20, 8, 100, 10, 3,
       "After wandering for sometime, you escape the myst", 8, 100, 2, 3},
      {"an unknown effect", 'Q', 20, 8, 100, 10, 3, "The trap fizzles out and does you no harm.", 8,
       100, 10, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerRecord p = Walker();
    p.Health = c.health;
    p.Cash = c.cash;
    p.MovesLeft = c.moves;
    p.MazeLevel = c.level;
    // The call must come before the field checks, as it is what changes `p`. All four fields are
    // compared in each row, so an effect that also touched a field not its own would show.
    EXPECT_EQ(TrapEffectOn(p, c.effect, c.v), Text::Bytes(c.text));
    EXPECT_EQ(p.Health, c.health_after);
    EXPECT_EQ(p.Cash, c.cash_after);
    EXPECT_EQ(p.MovesLeft, c.moves_after);
    EXPECT_EQ(p.MazeLevel, c.level_after);
  }
}

// Adds to the shop world a walker beside a trap, and keeps in `entered_` whether he has been
// loaded yet, because the table tests place him several times in one game.
class TrapTest : public ShopWorldTest {
 protected:
  // The walker on (36, 10) of level `level`, trap `trap` in the master maze on (34, 10).
  void NextToTrap(int trap, const PlayerRecord& base = Walker(), int level = 1) {
    MazeRecord maze = KnownLevel();
    maze.At(kTrapX, kTrapY).Content = static_cast<std::uint8_t>(trap);
    // Written to the file on each call, before the split below: the first call needs it for Enter
    // to load, and later calls keep the file in step with the maze they set in memory.
    WriteLevelMaze(g().db(), maze, RecordNo(level));
    PlayerRecord p = base;
    p.MazeLevel = static_cast<std::uint8_t>(level);
    p.LastLevelKey = p.MazeLevel;
    if (!entered_) {
      Enter(p);
      entered_ = true;
      return;
    }
    // Later cases of a table: the caller is loaded already (a second record of his would
    // never be found), so only the memory is set anew.
    P() = p;
    g().caller.LevelMaze = maze;
    // A case that spotted the trap leaves its number in his copy, and a trap noted there is
    // harmless, so the note must go before the next case.
    Copy(kTrapX, kTrapY).Content = kEmpty;
  }
  // Queues the keys, takes one step and returns what was sent. The check on pending input makes
  // the key list exact: a pause that was expected but did not come leaves its key behind and fails
  // the test.
  std::string Walk(Step step, const std::vector<std::string>& keys = {}) {
    Keys(keys);
    TakeStep(g(), step);
    EXPECT_EQ(caller().input().Pending(), 0u);
    return caller().TakeSent();
  }
  // An unreadable news file counts as empty, so a check that some text is absent also holds when
  // no news was written.
  std::string News() { return dir_.ReadFile("db/news.db").value_or(""); }

  // Set by the first NextToTrap; from then on the caller's record is on file and must not be
  // entered again.
  bool entered_ = false;
};

// Springs when the first draw is above his wisdom, so 9 against 8 springs and 8 against 8 does
// not. Otherwise the second draw decides: 50 spots the trap, 51 lets him pass unaware.
TEST_F(TrapTest, AnUnawareWalkerSpringsPassesOrSpotsByHisWisdom) {
  struct Case {
    const char* what;
    int wisdom, a, b;  // the two draws of the step
    bool sprung, spotted;
  };
  const Case cases[] = {
      {"the first draw above his wisdom", 8, 9, 0, true, false},
      {"wisdom 98 and the top draw", 98, 99, 0, true, false},
      {"wisdom 99 never springs", 99, 99, 0, false, true},
      {"passes unaware", 8, 8, 51, false, false},
      {"spots it", 0, 0, 50, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerRecord p = Walker();
    p.Wisdom = static_cast<std::uint16_t>(c.wisdom);
    NextToTrap(3, p);
    // For a sprung trap the second draw belongs to the amount and not to spotting, so the seed is
    // chosen by the first draw alone.
    SeedDraws(g(), {100, 100}, [&](const std::vector<int>& d) {
      return c.sprung ? d[0] == c.a : d[0] == c.a && d[1] == c.b;
    });
    // Springing and spotting each stop at one pause; passing unaware shows none, so a key queued
    // for it would be left over.
    const std::string sent =
        Walk(Step::kWest,
             c.sprung || c.spotted ? std::vector<std::string>{"\r"} : std::vector<std::string>{});
    EXPECT_EQ(P().MazeX, kTrapX);
    EXPECT_EQ(sent.find("Story one of trap 3") != std::string::npos, c.sprung);
    EXPECT_EQ(sent.find("You see a trap in the shadows and make quick a note of its locale") !=
                  std::string::npos,
              c.spotted);
    // The master maze loses the trap only when it springs; a spotted trap stays there for others
    // and is merely noted in his copy.
    EXPECT_EQ(Master(kTrapX, kTrapY).Content, c.sprung ? kEmpty : 3);
    EXPECT_EQ(Copy(kTrapX, kTrapY).Content, c.spotted ? 3 : kEmpty);
    EXPECT_EQ(P().Health, c.sprung ? Walker().Health - 1 : Walker().Health);
  }
}

// Equal numbers in the master maze and in his copy mean he knows this trap. Walk gets no keys, so
// the three rounds also show that no pause comes up.
TEST_F(TrapTest, OwnAndSpottedTrapsAreHarmlessAnyNumberOfTimes) {
  PlayerRecord p = Walker();
  p.Wisdom = 0;  // he would spring it on 99 walks in 100
  NextToTrap(5, p);
  Copy(kTrapX, kTrapY).Content = 5;  // he set it, or spotted it
  SeedQuietSteps(g(), 3);
  for (int i = 0; i < 3; ++i) {
    const std::string on = Walk(Step::kWest);
    EXPECT_EQ(on.find("Story"), std::string::npos);
    EXPECT_EQ(on.find("trap"), std::string::npos);
    Walk(Step::kEast);
  }
  EXPECT_EQ(Master(kTrapX, kTrapY).Content, 5);
  EXPECT_EQ(Copy(kTrapX, kTrapY).Content, 5);
  EXPECT_EQ(P().Health, Walker().Health);
  EXPECT_EQ(News().find("pranksters"), std::string::npos);
}

// Random(5) comes from the bounds 4..9, and its draw of 2 gives 4 + 1 + 2 = 7, raised to 8 because
// moves are lost in even numbers.
TEST_F(TrapTest, ASprungTrapShowsItselfAndIsGoneFromBothMazesAndInTheNews) {
  PlayerRecord p = Walker();
  p.MovesLeft = 100;
  NextToTrap(4, p);
  SetTrapRecord(4, TrapOf(4, 'M', 4, 9));
  SeedDraws(g(), {100, 5}, [](const std::vector<int>& d) { return d[0] > 8 && d[1] == 2; });
  const std::string sent = Walk(Step::kWest, {"\r"});
  // The screen is rebuilt only as far as the pause, since these rows are wiped once he has pressed
  // ENTER.
  auto pause = ScreenAt(sent, "ENTER", 1);
  EXPECT_EQ(pause->Row(16), "[Trap 4]") << "the name without its trailing blanks";
  EXPECT_EQ(pause->Row(17), "Story one of trap 4");
  EXPECT_EQ(pause->Row(18), "Story two");
  EXPECT_EQ(pause->Row(19), "Story three");
  EXPECT_EQ(pause->Row(20), "");
  EXPECT_EQ(pause->Row(21), "8 moves are lost in your struggle.") << "7 is raised to 8";
  // Two moves go for the step itself and eight for the trap, which leaves 90.
  EXPECT_EQ(P().MovesLeft, 100 - 2 - 8);
  EXPECT_EQ(P().Alive, 1);
  EXPECT_EQ(Master(kTrapX, kTrapY).Content, kEmpty);
  EXPECT_EQ(Copy(kTrapX, kTrapY).Content, kEmpty);
  EXPECT_NE(News().find("\v1\vpARAGORN was humilated by some pranksters trap!"), std::string::npos);
  // The whole output is replayed here, past the pause, to see what is left once the trap's text
  // has been taken away.
  CallerScreen after;
  after.Feed(sent);
  EXPECT_EQ(after.Row(19), "[LEVEL1] What is thy wish, master :");
  EXPECT_EQ(after.Row(16).find("Story"), std::string::npos) << "rows 16-23 cleared";
}

// The smallest amount for 30..40 is 31, more than the walker's 21 hit points, so he dies whatever
// the second draw is and only the first is seeded.
TEST_F(TrapTest, AKilledVictimIsTakenOffTheMapToTheStoreSquare) {
  NextToTrap(2);
  SetTrapRecord(2, TrapOf(2, 'H', 30, 40));
  SeedDraws(g(), {100}, [](const std::vector<int>& d) { return d[0] > 8; });
  const std::string sent = Walk(Step::kWest, {"\r"});
  auto pause = ScreenAt(sent, "ENTER", 1);
  EXPECT_EQ(pause->Row(23).substr(0, 37), "You have been killed by this trap ...");
  // A maze square shows at column X + 31 and row Y / 2, here 65 and 5. The marker is already off
  // the map while the death notice is still waiting for ENTER.
  EXPECT_NE(pause->At(kTrapX + 31, kTrapY / 2), Ch("▄")) << "his marker is gone";
  EXPECT_EQ(P().Alive, 0);
  EXPECT_EQ(P().Health, 0);
  EXPECT_EQ(P().MazeX, kStoreX);
  EXPECT_EQ(P().MazeY, kStoreY);
  EXPECT_EQ(P().MazeLevel, 1);
  EXPECT_NE(News().find("ARAGORN was humilated by some pranksters trap!"), std::string::npos);
}

// One trap with the values expected in the saved player record after the line drops. With equal
// bounds the amount does not depend on the draw.
struct HangUpCase {
  const char* what;
  std::uint8_t effect;
  std::uint16_t bound;  // low and high: the amount is bound + 1
  int level;
  std::int16_t health;
  std::int32_t cash;
  std::uint16_t moves;
  int level_after;
  bool on_store_square;  // dead or fallen: the penalty takes a quarter of the cash there
};

// Found by googletest through argument-dependent lookup, so it has to stay in the namespace of
// HangUpCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const HangUpCase& c, std::ostream* os) { *os << c.what; }

class TrapHangUpTest : public TrapTest, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(TrapHangUpTest, HangingUpAtThePauseSavesTheEffect) {
  const HangUpCase& c = GetParam();
  SetTrapRecord(8, TrapOf(8, c.effect, c.bound, c.bound));
  NextToTrap(8, Walker(), c.level);
  SeedDraws(g(), {100}, [](const std::vector<int>& d) { return d[0] > 8; });
  g().caller.SetUp();  // as start-up leaves it
  // Drops the line from inside the sending of the prompt, so no key has been read by then. The
  // effect must be in the player's state before the pause for the save to include it.
  caller().WhenSent("ENTER", [this] { caller().DropCarrier(); });
  EXPECT_EQ(RunCall(g(), [&] { TakeStep(g(), Step::kWest); }), LineEnd::kCarrierLoss);
  EXPECT_NE(caller().TakeSent().find("ENTER"), std::string::npos) << "he hung up at the pause";
  // Read back from the file, not from memory, as the point is what the caller finds at his next
  // call.
  const PlayerRecord saved = FileRecord(1);
  EXPECT_EQ(saved.Health, c.health);
  EXPECT_EQ(saved.Alive, c.health > 0 ? 1 : 0);
  EXPECT_EQ(saved.Cash, c.cash);
  EXPECT_EQ(saved.MovesLeft, c.moves);
  EXPECT_EQ(saved.MazeLevel, c.level_after);
  EXPECT_EQ(saved.MazeX, c.on_store_square ? kStoreX : kTrapX);
  // Read by the level he started on; a fallen victim's `level_after` would name a maze that did
  // not hold the trap.
  EXPECT_NE(ReadLevelMaze(g().db(), static_cast<std::uint16_t>(c.level)).At(kTrapX, kTrapY).Content,
            8)
      << "the trap is gone from the level";
}

// Moves of 298 mean that nothing but the step was charged. "killed" loses 31 of 21 hit points and
// a quarter of 500 in cash, leaving 375; "cash" also ends at 375, but through the trap's own 25%,
// as he still stands on its square. The names become part of the test names, where googletest
// takes only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EachEffect, TrapHangUpTest,
    ::testing::Values(HangUpCase{"hit_points", 'H', 4, 1, 21 - 5, 500, 298, 1, false},
                      HangUpCase{"killed", 'H', 30, 1, 0, 375, 298, 1, true},
                      HangUpCase{"cash", 'C', 24, 1, 21, 375, 298, 1, false},
                      HangUpCase{"moves", 'M', 5, 1, 21, 500, 298 - 6, 1, false},
                      HangUpCase{"mist", 'X', 9, 1, 21, 500, 298 - 10, 1, false},
                      HangUpCase{"fall", 'L', 0, 5, 21, 375, 298, 4, true},
                      HangUpCase{"no_level_below", 'L', 0, 1, 21, 500, 298, 1, false},
                      HangUpCase{"unknown_effect", 'Q', 0, 1, 21, 500, 298, 1, false}),
    [](const ::testing::TestParamInfo<HangUpCase>& info) { return std::string(info.param.what); });

TEST_F(TrapTest, HangingUpAtTheNoticesKeepsTheirNotes) {
  // A trap spotted: the note is in his saved copy.
  PlayerRecord p = Walker();
  // With wisdom 0 a first draw of 0 is the one that does not spring the trap; the second draw of
  // 50 then spots it.
  p.Wisdom = 0;
  NextToTrap(3, p);
  SeedDraws(g(), {100, 100}, [](const std::vector<int>& d) { return d[0] == 0 && d[1] == 50; });
  g().caller.SetUp();  // as start-up leaves it
  caller().WhenSent("ENTER", [this] { caller().DropCarrier(); });
  EXPECT_EQ(RunCall(g(), [&] { TakeStep(g(), Step::kWest); }), LineEnd::kCarrierLoss);
  MazeRecord copy;
  // Looks the copy up again in the file, so a note made only in memory would not pass.
  FindPlayerMaze(g().db(), 1, Text("Jo Tester"), copy);
  EXPECT_EQ(copy.At(kTrapX, kTrapY).Content, 3);
}

// Starts each test on level 5, one step from a trap of effect 'L' that is due to spring. The
// bounds 0..1 allow just the amount 1.
class TrapFallTest : public TrapTest {
 protected:
  TrapFallTest() {
    SetTrapRecord(9, TrapOf(9, 'L', 0, 1));
    PlayerRecord p = Walker();
    p.MazeLevel = 5;
    NextToTrap(9, p, 5);
    // The copy of level 5 is the block's fifth record.
    block_ = g().caller.PlayerMazeRecordNo()->value() - 4;
    // Seeded last, so that nothing done while entering the level can use up the draw meant for the
    // step.
    SeedDraws(g(), {100}, [](const std::vector<int>& d) { return d[0] > 8; });
  }
  MazeRecord SavedCopy(int level) {
    MazeRecord rec;
    FindPlayerMaze(g().db(), level, Text("Jo Tester"), rec);
    return rec;
  }
  std::uint32_t block_ = 0;
};

TEST_F(TrapFallTest, TheVictimLandsOnTheStoreSquareOfTheLevelBelow) {
  const std::string sent = Walk(Step::kWest, {"\r"});
  EXPECT_TRUE(ScreenAt(sent, "ENTER", 1)->Shows("You have fell down 1 level ..."));
  EXPECT_EQ(P().MazeLevel, 4);
  EXPECT_EQ(P().MazeX, kStoreX);
  EXPECT_EQ(P().MazeY, kStoreY);
  // Compares the encoded records, so every stored byte of the level in memory has to be that of
  // level 4.
  EXPECT_EQ(EncodeMaze(g().caller.LevelMaze), EncodeMaze(ReadLevelMaze(g().db(), 4)));
  EXPECT_EQ(g().caller.PlayerMazeRecordNo(), RecordNo(block_ + 3));
  EXPECT_EQ(g().caller.PlayerMaze.At(kStoreX, kStoreY).Wall, 1) << "the store square is seen";

  // Saved before the fall: the record as it was before the trap, and level 5 without it.
  const PlayerRecord saved = FileRecord(1);
  EXPECT_EQ(saved.MazeLevel, 5);
  EXPECT_EQ(saved.MazeX, kTrapX);
  EXPECT_EQ(ReadLevelMaze(g().db(), 5).At(kTrapX, kTrapY).Content, kEmpty);
  EXPECT_EQ(SavedCopy(5).At(kTrapX, kTrapY).Wall, 1) << "the copy of level 5 is saved";
  EXPECT_NE(News().find("pranksters trap!"), std::string::npos);

  CallerScreen after;
  after.Feed(sent);
  EXPECT_EQ(after.Row(19), "[LEVEL4] What is thy wish, master :") << "the whole screen anew";
  EXPECT_EQ(after.At(kStoreX + 31, kStoreY / 2), Ch("▄"));
}

// The order matters when a write fails halfway: a level that still holds its trap has lost
// nothing, as the clearing is the last thing to reach the disk.
TEST_F(TrapFallTest, TheSavesGoPlayerRecordThenCopyThenLevel) {
  // The copy cannot be written: the record before it is, the level after it is not.
  std::filesystem::remove(dir_.path() / "db" / "playmaze.db");
  // A directory under the file's name makes opening it for writing fail, which stops the saves at
  // the second of the three.
  std::filesystem::create_directory(dir_.path() / "db" / "playmaze.db");
  Keys({"\r"});
  EXPECT_THROW(TakeStep(g(), Step::kWest), FileError);
  EXPECT_EQ(FileRecord(1).MazeX, kTrapX) << "the player record was written first";
  EXPECT_EQ(ReadLevelMaze(g().db(), 5).At(kTrapX, kTrapY).Content, 9) << "the level comes last";
}

TEST_F(TrapTest, TheSetterFindsTheStainOfHisSprungTrap) {
  // Passing kEmpty leaves the master square bare, so the trap exists in his copy alone, and that
  // difference brings up the notice.
  NextToTrap(kEmpty);
  Copy(kTrapX, kTrapY).Content = 6;  // his trap, sprung by someone else since
  SeedQuietSteps(g(), 2);
  const std::string sent = Walk(Step::kWest, {"\r"});
  auto pause = ScreenAt(sent, "ENTER", 1);
  EXPECT_EQ(pause->Row(16), "You could have sworn you had seen a trap here before!  A small stain");
  EXPECT_EQ(pause->Row(17), "dried blood indicates that the trap must have caught someone.");
  EXPECT_EQ(Copy(kTrapX, kTrapY).Content, kEmpty);
  CallerScreen after;
  after.Feed(sent);
  EXPECT_EQ(after.Row(16).find("stain"), std::string::npos);
  EXPECT_EQ(after.Row(19), "[LEVEL1] What is thy wish, master :");
  EXPECT_EQ(after.At(kTrapX + 31, kTrapY / 2), Ch("▄")) << "he stands where the trap was";
  // Fed into the same screen, so the step east is drawn over what he already saw; a square redrawn
  // from a stale copy would show up here.
  after.Feed(Walk(Step::kEast));
  EXPECT_NE(after.At(kTrapX + 31, kTrapY / 2), Ch("▄")) << "and the map shows no trap there";
}

// He is put on the square directly and takes no step, so the trap is still set when he quits.
// QuitInMaze returns false, meaning that the trap has stopped the quit.
TEST_F(TrapTest, QuittingOnATrapSpringsIt) {
  NextToTrap(7);
  P().MazeX = kTrapX;
  Keys({"\r"});
  EXPECT_FALSE(QuitInMaze(g()));
  EXPECT_EQ(Master(kTrapX, kTrapY).Content, kEmpty);
  EXPECT_TRUE(ScreenAt(caller().TakeSent(), "ENTER", 1)->Shows("You loose 1 hitpoints!"));
}

}  // namespace
}  // namespace morvek::testing
