// Items in use: the item menu, drinking potions, setting traps and pitching tents by what
// the square holds, the tent offered on quitting, the refusal to sleep, and noticing a tent.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "castle/levelloop.h"
#include "db/mazes.h"
#include "db/players.h"
#include "shops/items.h"
#include "unit/shops_world_test.h"

namespace morvek::testing {
namespace {

// Calls the item functions directly, with the caller already in the maze and standing on one spot
// whose content each case sets in the master maze and in his own copy. That pair decides what
// happens: an empty square takes the trap or tent, a trap springs, another player's tent leads to
// its sleeper unless the copy says he was dealt with, and the remaining contents refuse. Run feeds
// the keys and returns the output; tests with a chance in them call SeedDraw just before it.
constexpr int kSpotX = 34;  // the square next to the walker's (36, 10)
constexpr int kSpotY = 10;

// Seeds the game so that its next draw of Random(n) satisfies `want`.
void SeedDraw(Game& g, int n, const std::function<bool(int)>& want) {
  // The first seed that fits is set on the game's own generator, leaving the wanted value as its
  // very next draw. It holds only if the code under test asks for the same `n` first.
  for (std::uint32_t seed = 1; seed < 100000; ++seed) {
    Random r(seed);
    if (want(r(n))) {
      g.random.Seed(seed);
      return;
    }
  }
  ADD_FAILURE() << "no seed gives the draw wanted";
}

class UseTest : public ShopWorldTest {
 protected:
  // Enters the caller once per test; the tests then change his record and the square in memory and
  // do not load him again.
  UseTest() { Enter(Walker()); }

  // A sleeper of another caller lying on the spot (a tent's owner).
  void SleeperOnSpot() {
    PlayerRecord sleeper = Walker();
    sleeper.UserName = Text("Al Sleeper");
    sleeper.CharacterName = Text("GANDALF");
    sleeper.MazeX = kSpotX;
    // Goes into the player file, where the game can look for whoever lies on the square; the maze
    // holds only a code.
    AppendPlayerRecord(g().db(), sleeper);
  }
  // The caller standing on the spot, which holds `content` in the master maze.
  void OnSpot(std::uint8_t content) {
    // Only the column is set, as the walker's row is already that of the spot.
    P().MazeX = kSpotX;
    Master(kSpotX, kSpotY).Content = content;
    // Wipes what an earlier case left in his copy, such as a sleeper marked as dealt with, so each
    // case meets the square as if for the first time.
    Copy(kSpotX, kSpotY).Content = kEmpty;
  }
  // Takes any callable, so menus, single actions and steps share one check: the keys must be used
  // up exactly, neither a pause short nor a prompt unanswered.
  template <class F>
  std::string Run(const std::vector<std::string>& keys, F f) {
    Keys(keys);
    f();
    EXPECT_EQ(caller().input().Pending(), 0u);
    return caller().TakeSent();
  }
};

// Heals 5 * level plus a draw of Random(5 * level). On level 10 the draws 0 and 49 give 50 and 99.
// The text names the full 99 even when MaxHealth lets only one point through, from 20 to 21.
TEST_F(UseTest, APotionHealsByTheLevelUpToTheMaximumAndTheTextShowsTheDraw) {
  struct Case {
    int level;
    bool top;  // the highest draw, else the lowest
    std::int16_t health, max_health;
    int potions;
    int heal;
    std::int16_t health_after;
  };
  const Case cases[] =
      {
          {1, false, 1, 500, 3, 5, 6},    {1, true, 1, 500, 3, 9, 10},
          {10, false, 1, 500, 2, 50, 51}, {10, true, 1, 500, 2, 99, 100},
          {10, true, 20, 21, 1, 99, 21},  // never above MaxHealth; the last potion
      };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    P().MazeLevel = static_cast<std::uint8_t>(c.level);
    P().Health = c.health;
    P().MaxHealth = c.max_health;
    P().Potions = static_cast<std::uint8_t>(c.potions);
    // The range depends on the level, so the seed is looked for anew in each case: the top draw is
    // 4 on level 1 and 49 on level 10.
    SeedDraw(g(), 5 * c.level, [&](int d) { return d == (c.top ? 5 * c.level - 1 : 0); });
    const std::string sent = Run({"\r"}, [&] { DrinkPotion(g()); });
    auto pause = ScreenAt(sent, "ENTER", 1);
    EXPECT_TRUE(
        pause->Shows("Grabbing a potion, you slam it back!  And wait for something to "
                     "happen ..."));
    EXPECT_TRUE(pause->Shows("You are healed " + std::to_string(c.heal) + "  and now have " +
                             std::to_string(c.potions - 1) + " potions remaining."));
    EXPECT_EQ(P().Health, c.health_after);
    EXPECT_EQ(P().Potions, c.potions - 1);
  }
  // Relies on the last row, which used up the last potion and left health at 21; a row added after
  // it must do the same.
  const std::string none = Run({"\r"}, [&] { DrinkPotion(g()); });
  EXPECT_TRUE(
      ScreenAt(none, "ENTER", 1)->Shows("You wish you had a potion, but alas - you don't!"));
  EXPECT_EQ(P().Health, 21);
}

// A trap that is set goes into both mazes, so its setter knows the square, and leaves his bag. On
// a refusal it stays with him. A square that already has a trap springs that one on him and ends
// up empty, with his own trap still unset.
TEST_F(UseTest, ATrapIsSetOnAnEmptySquareOnly) {
  struct Case {
    const char* what;
    int trap;
    std::uint8_t square;
    const char* shown;
    std::uint8_t master_after, copy_after;
    int trap_after;
  };
  const Case cases[] = {
      {"an empty square", 7, kEmpty, "With a gleelful smirk you place your trap for action knowing",
       7, 7, 0},
      {"no trap", 0, kEmpty, "Looking through your bags you find no trap ...", kEmpty, kEmpty, 0},
      {"the store", 7, kStore, "This is a STUPID place to set a trap, find another spot!", kStore,
       kEmpty, 7},
      {"a machine", 7, kVending, "This is a STUPID place to set a trap, find another spot!",
       kVending, kEmpty, 7},
      {"the key", 7, kKey, "This is a STUPID place to set a trap, find another spot!", kKey, kEmpty,
       7},
      {"a body", 7, kSleeper, "This is a STUPID place to set a trap, find another spot!", kSleeper,
       kEmpty, 7},
      {"another trap", 7, 3, "Story one of trap 3", kEmpty, kEmpty, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnSpot(c.square);
    P().TrapNumber = static_cast<std::uint8_t>(c.trap);
    // A sprung trap brings a pause of its own, so its row needs one ENTER more than the others.
    const bool springs = IsTrapCode(c.square);
    const std::string sent =
        Run(springs ? std::vector<std::string>{"\r", "\r"} : std::vector<std::string>{"\r"},
            [&] { SetTrap(g()); });
    EXPECT_TRUE(ScreenAt(sent, "ENTER", 1)->Shows(c.shown));
    EXPECT_EQ(Master(kSpotX, kSpotY).Content, c.master_after);
    EXPECT_EQ(Copy(kSpotX, kSpotY).Content, c.copy_after);
    EXPECT_EQ(P().TrapNumber, c.trap_after);
  }
  // Checked once after the table: the only row that can write this news is the one where he meets
  // another trap.
  EXPECT_NE(dir_.ReadFile("db/news.db")->find("pranksters trap!"), std::string::npos);
}

// Both actions turn into a meeting with the sleeper, so neither the trap nor the tent is used up
// and the other player's tent stays in the master maze.
TEST_F(UseTest, ATrapOrATentOnAnotherPlayersTentFindsHim) {
  SleeperOnSpot();
  for (const bool tent : {false, true}) {
    SCOPED_TRACE(tent ? "tent" : "trap");
    // Must be set again in each round: the first leaves the sleeper marked in the copy, and with
    // that mark he would not be found a second time.
    OnSpot(kTent);
    P().TrapNumber = 7;
    P().HasTent = 1;
    // Continue past the body, the fight's pause, and for the trap its own pause.
    const std::string sent =
        Run(tent ? std::vector<std::string>{"C", "\r"} : std::vector<std::string>{"C", "\r", "\r"},
            [&] {
              if (tent) {
                // False tells the caller that he has not gone to sleep, so the call goes on.
                EXPECT_FALSE(PitchTentAndQuit(g()));
              } else {
                SetTrap(g());
              }
            });
    EXPECT_NE(Plain(sent).find("GANDALF"), std::string::npos);
    EXPECT_EQ(Master(kSpotX, kSpotY).Content, kTent);
    EXPECT_EQ(Copy(kSpotX, kSpotY).Content, kSleeper) << "dealt with on this visit";
    EXPECT_EQ(P().TrapNumber, 7);
    EXPECT_EQ(P().HasTent, 1);
  }
}

// The result says whether he is asleep. The row with a tent searched already differs from a fresh
// one by the mark in his copy alone, and it gives a refusal where a fresh one leads to the
// sleeper.
TEST_F(UseTest, ATentGoesUpOnAnEmptySquareOnly) {
  struct Case {
    const char* what;
    int tent;
    std::uint8_t square, copy;
    const char* shown;
    bool asleep;
  };
  const Case cases[] = {
      {"an empty square", 1, kEmpty, kEmpty,
       "Carefully you examine the area and put up your tent hoping that you", true},
      {"no tent", 0, kEmpty, kEmpty, "You search through your bag but alas, you have no tent!",
       false},
      {"the store", 1, kStore, kEmpty,
       "You can not pitch your tent here!  Go find some other place!", false},
      {"a machine", 1, kVending, kEmpty,
       "You can not pitch your tent here!  Go find some other place!", false},
      {"the gatekeeper", 1, kGatekeeper, kEmpty,
       "You can not pitch your tent here!  Go find some other place!", false},
      {"the key", 1, kKey, kEmpty, "You can not pitch your tent here!  Go find some other place!",
       false},
      {"a tent searched already", 1, kTent, kSleeper,
       "You can not pitch your tent here!  Go find some other place!", false},
      {"a trap", 1, 3, kEmpty, "Story one of trap 3", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OnSpot(c.square);
    Copy(kSpotX, kSpotY).Content = c.copy;
    P().HasTent = static_cast<std::uint8_t>(c.tent);
    bool asleep = false;
    const std::string sent = Run(IsTrapCode(c.square) ? std::vector<std::string>{"\r", "\r"}
                                                      : std::vector<std::string>{"\r"},
                                 [&] { asleep = PitchTentAndQuit(g()); });
    EXPECT_TRUE(ScreenAt(sent, "ENTER", 1)->Shows(c.shown));
    EXPECT_EQ(asleep, c.asleep);
    // Three outcomes: his tent where it went up, an empty square where a trap sprang, and
    // otherwise the content as it was.
    const std::uint8_t master_after = c.asleep ? kTent : (IsTrapCode(c.square) ? kEmpty : c.square);
    EXPECT_EQ(Master(kSpotX, kSpotY).Content, master_after);
    EXPECT_EQ(P().HasTent, c.asleep ? 0 : c.tent);
  }
}

// Runs the menu twice on the same square: once left with Q after a potion, once ended by the tent,
// where no further key is needed.
TEST_F(UseTest, TheItemMenuEndsAtOnceWhenTheTentGoesUp) {
  OnSpot(kEmpty);
  P().HasTent = 1;
  P().Potions = 1;
  // Starts with the opposite of what is expected, so the check fails if UseItemMenu's result does
  // not arrive.
  bool asleep = true;
  const std::string quit = Run({"x", "H", "\r", "Q"}, [&] { asleep = UseItemMenu(g()); });
  EXPECT_FALSE(asleep);
  const std::size_t menu_bytes =
      Text(
          "\v0\vw<\v1\vwH\v0\vw>eal w/ Potion, <\v1\vwT\v0\vw>rap setting, <\v1\vwP\v0\vw>itch "
          "Tent & Quit, <\v1\vwQ\v0\vw>uit")
          .size();
  // Menu and padding together come to 115 bytes, and the codes that do not show in row 17 count as
  // well. The second "uit" is meant because the first belongs to "Tent & Quit".
  EXPECT_EQ(PaddingAfter(quit, "uit", 2), 115 - menu_bytes);
  auto menu = ScreenAt(quit, "master : ", 1);
  EXPECT_EQ(menu->Row(17), "<H>eal w/ Potion, <T>rap setting, <P>itch Tent & Quit, <Q>uit");
  EXPECT_EQ(menu->Row(19), "[USEITM] What is thy wish, master :");
  auto heal = ScreenAt(quit, "ENTER", 1);
  EXPECT_EQ(heal->Row(19), "[USEITM] What is thy wish, master : Heal");
  std::size_t menus = 0;
  for (std::size_t at = quit.find("USEITM"); at != std::string::npos;
       at = quit.find("USEITM", at + 1)) {
    ++menus;
  }
  // The unknown key "x" brings no new prompt, H does after its pause, and Q leaves.
  EXPECT_EQ(menus, 2u) << "written again after H only";
  CallerScreen after;
  after.Feed(quit);
  EXPECT_EQ(after.Row(17), "");

  const std::string pitched = Run({"P", "\r"}, [&] { asleep = UseItemMenu(g()); });
  EXPECT_TRUE(asleep);
  EXPECT_EQ(pitched.find("USEITM"), pitched.rfind("USEITM")) << "no menu after the tent";
  EXPECT_EQ(Master(kSpotX, kSpotY).Content, kTent);
}

// Goes through the offer twice on the same square, first declined and then accepted, and then
// tries a square where nobody may sleep.
TEST_F(UseTest, TheTentOfferedOnQuittingAndTheRefusalToSleep) {
  OnSpot(kEmpty);
  P().HasTent = 1;
  const std::string no = Run({"n"}, [&] { OfferTent(g()); });
  EXPECT_NE(no.find("Do you wish to use your tent"), std::string::npos);
  EXPECT_NE(no.find("Naw\r\n"), std::string::npos);
  EXPECT_EQ(Master(kSpotX, kSpotY).Content, kEmpty);
  // The first ENTER answers the question and the second ends the pause after the tent has gone up.
  Run({"\r", "\r"}, [&] { OfferTent(g()); });
  EXPECT_EQ(Master(kSpotX, kSpotY).Content, kTent) << "Enter says yes";
  EXPECT_EQ(P().HasTent, 0);

  OnSpot(kVending);
  const std::string refused = Run({"\r"}, [&] { RefuseSleep(g()); });
  EXPECT_TRUE(ScreenAt(refused, "ENTER", 1)
                  ->Shows("You are unable to sleep on this square, please move off!"));
  CallerScreen after;
  after.Feed(refused);
  // After the refusal the maze prompt is back, so he can move off as asked.
  EXPECT_EQ(after.Row(19), "[LEVEL1] What is thy wish, master :");
}

// The rows put the limit at wisdom + 40: with wisdom 0 a draw of 40 notices the tent and 41 does
// not, and with wisdom 60 even 100 does.
TEST_F(UseTest, ATentIsNoticedByWisdomAndLeadsToItsSleeper) {
  SleeperOnSpot();
  struct Case {
    const char* what;
    int wisdom;
    int r;  // the draw, 1-100
    bool noticed;
  };
  const Case cases[] = {
      {"wisdom 0, draw 40", 0, 40, true},
      {"wisdom 0, draw 41", 0, 41, false},
      {"wisdom 60, draw 100", 60, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The step before has moved him to the spot, so he goes back to 36 to walk west onto it again.
    P().MazeX = 36;
    P().Wisdom = static_cast<std::uint16_t>(c.wisdom);
    Master(kSpotX, kSpotY).Content = kTent;
    Copy(kSpotX, kSpotY).Content = kEmpty;
    // Random(100) gives 0 to 99 while the table counts from 1, hence d + 1.
    SeedDraw(g(), 100, [&](int d) { return d + 1 == c.r; });
    // One ENTER for the notice, C to go on past the body and one ENTER for the fight's pause. A
    // tent he misses asks for nothing.
    const std::string sent =
        Run(c.noticed ? std::vector<std::string>{"\r", "C", "\r"} : std::vector<std::string>{},
            [&] { TakeStep(g(), Step::kWest); });
    EXPECT_EQ(sent.find("You spot a tent.") != std::string::npos, c.noticed);
    EXPECT_EQ(sent.find("GANDALF") != std::string::npos, c.noticed);
    EXPECT_EQ(Copy(kSpotX, kSpotY).Content, c.noticed ? kSleeper : kEmpty);
    EXPECT_EQ(Master(kSpotX, kSpotY).Content, kTent);
  }
}

}  // namespace
}  // namespace morvek::testing
