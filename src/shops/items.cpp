// Items in use: the item menu with potions, traps and tents, the tent offered on quitting,
// the refusal to sleep on an occupied square, and noticing another player's tent.
#include "shops/items.h"

#include <algorithm>

#include "combat/sleepers.h"
#include "db/mazes.h"
#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "door/screenfile.h"
#include "play/context.h"
#include "shops/store.h"
#include "shops/traps.h"
#include "view/levelscreen.h"

namespace morvek {
namespace {

constexpr Text kMenu(
    "\v0\vw<\v1\vwH\v0\vw>eal w/ Potion, <\v1\vwT\v0\vw>rap setting, <\v1\vwP\v0\vw>itch Tent & "
    "Quit, <\v1\vwQ\v0\vw>uit");
constexpr Text kPrompt("\v0\vb[\v1\vcUSEITM\v0\vb] \v1\vbWhat is thy wish, master : \vw");

void Menu(Context& g) {
  MoveCursor(g.term, 1, 17);
  // The markup codes take 36 bytes of the 115, which leaves 79 visible columns to overwrite row
  // 17.
  WriteMarkupLine(g.term, PadRight(kMenu, 115));
  WriteRawLine(g.term, "");
  WriteMarkup(g.term, kPrompt);
}

// The level's real contents, while CopySquare gives what this caller has found so far. Both return
// references, so assigning to the result changes the maze itself.
MazeCell& MasterSquare(Context& g, const PlayerRecord& player) {
  return g.caller.LevelMaze.At(player.MazeX, player.MazeY);
}
MazeCell& CopySquare(Context& g, const PlayerRecord& player) {
  return g.caller.PlayerMaze.At(player.MazeX, player.MazeY);
}

}  // namespace

bool UseItemMenu(Context& g) {
  Menu(g);
  bool asleep = false;
  for (;;) {
    const Key key = GetKey(g.term, true).Upper();
    if (key == 'Q') break;
    if (key == 'H') {
      DrinkPotion(g);
    } else if (key == 'T') {
      SetTrap(g);
    } else if (key == 'P') {
      asleep = PitchTentAndQuit(g);
    } else if (key.Redraws()) {
      RefreshLevelScreen(g, {.full = true, .bar = true, .can_move = true, .describe_square = true});
    } else {
      // An unknown key goes back to GetKey without drawing the menu again.
      continue;
    }
    if (asleep) break;
    Menu(g);
  }
  ClearLines(g.term, 17, 17);
  return asleep;
}

void DrinkPotion(Context& g) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  WriteRawLine(g.term, "Heal");
  if (player.Potions == 0) {
    WriteMarkupLine(g.term, "\v1\vcYou wish you had a potion, but alas - you don't!");
  } else {
    const int base = 5 * player.MazeLevel;
    // On level 3 the base is 15 and the draw adds 0 to 14, so the potion heals 15 to 29.
    const int heal = base + g.random(base);
    WriteMarkupLine(
        g.term, "\v1\vcGrabbing a potion, you slam it back!  And wait for something to happen ...");
    // The count is printed before the decrement below, hence the - 1. The healing shown is the
    // full draw, even when MaxHealth cuts it short.
    WriteMarkupLine(g.term, "\v1\vbYou are healed \vw" + NumToText(heal) + " \vb and now " + "have \vw" +
                           NumToText(player.Potions - 1) + " \vbpotions remaining.");
    --player.Potions;
    // The sum is formed and capped as an int, then narrowed: 90 + 25 with a MaxHealth of 100 gives
    // 100.
    player.Health =
        static_cast<std::int16_t>(std::min<int>(player.Health + heal, player.MaxHealth));
    UpdateStatus(g, {.health = true}, player);
  }
  EnterPause(g, 18, 23);
}

void SetTrap(Context& g) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  WriteRawLine(g.term, "Set Trap!");
  if (player.TrapNumber == 0) {
    WriteMarkupLine(g.term, "\v1\vpLooking through your bags you find no trap ...");
    EnterPause(g, 19, 21);
    return;
  }
  // The real square decides, not the caller's copy, so he can run into a trap or tent that he has
  // not noticed yet.
  const std::uint8_t code = MasterSquare(g, player).Content;
  if (code == kEmpty) {
    WriteMarkupLine(g.term, "\v1\vbWith a gleelful smirk you place your trap for action knowing");
    WriteRawLine(g.term, "that another adventurer will fall prey to your cunning wit!");
    // Both mazes get the trap: the level's so that others can walk onto it, the copy because
    // StepOnTrap spares a caller whose copy of the square is not empty. TrapNumber is cleared
    // last, as both writes need it.
    MasterSquare(g, player).Content = player.TrapNumber;
    CopySquare(g, player).Content = player.TrapNumber;
    player.TrapNumber = 0;
  } else if (IsTrapCode(code)) {
    // The trap already lying here goes off; the carried one is not used up.
    SpringTrap(g);
  } else if (code == kTent) {
    // A kSleeper mark in the copy records that this tent has been searched; PitchTentAndQuit tests
    // for it.
    CopySquare(g, player).Content = kSleeper;
    FindBody(g, DrinkPotion);
  } else {
    WriteMarkupLine(g.term, "\v1\vcThis is a STUPID place to set a trap, find another spot!");
  }
  EnterPause(g, 19, 21);
}

// Only an empty square lets the tent go up and yields true. After a sprung trap, a found tent or a
// refusal the caller keeps his tent and stays awake.
bool PitchTentAndQuit(Context& g) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  WriteRawLine(g.term, "Pitch Tent & Quit");
  bool asleep = false;
  if (player.HasTent == 0) {
    WriteMarkupLine(g.term, "\v1\vcYou search through your bag but alas, you have no tent!");
    EnterPause(g, 19, 21);
    return false;
  }
  const std::uint8_t code = MasterSquare(g, player).Content;
  if (code == kEmpty) {
    WriteMarkupLine(g.term, "\v1\vbCarefully you examine the area and put up your tent hoping that you");
    WriteRawLine(g.term, "will rest safely for the night.  Quickly you fall fast asleep ...");
    // Only the level's maze shows the new tent; the caller's own copy is left as it was.
    MasterSquare(g, player).Content = kTent;
    player.HasTent = 0;
    asleep = true;
  } else if (IsTrapCode(code)) {
    SpringTrap(g);
  } else if (code == kTent && CopySquare(g, player).Content != kSleeper) {
    // Marked before the search, so that a second attempt on this square falls through to the
    // refusal below. This branch returns without the closing pause.
    CopySquare(g, player).Content = kSleeper;
    FindBody(g, DrinkPotion);
    return false;
  } else {
    WriteMarkupLine(g.term, "\v1\vcYou can not pitch your tent here!  Go find some other place!");
  }
  EnterPause(g, 19, 21);
  return asleep;
}

void OfferTent(Context& g) {
  WriteMarkup(g.term, "\v1\vgDo you wish to use your tent \v0\vg(\v1\vgY/n\v0\vg) : \v1\vw");
  if (AskYes(g.term, true)) {
    // The result is dropped, so whoever called OfferTent is not told whether the tent went up.
    PitchTentAndQuit(g);
  } else {
    WriteRawLine(g.term, "Naw");
  }
}

void RefuseSleep(Context& g) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  WriteMarkupLine(g.term, "\v1\vcYou are unable to sleep on this square, please move off!");
  EnterPause(g, 19, 20);
  RefreshLevelScreen(g, {.bar = true, .can_move = player.Alive != 0, .describe_square = true});
}

void FindTent(Context& g) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  const int r = g.random(100) + 1;
  // With Wisdom 25 the limit is 65, so draws 1-65 find the tent; from Wisdom 60 on it is always
  // found. A miss returns before the copy is marked, so the tent still counts as not searched.
  if (r > player.Wisdom + 40) return;
  MoveCursor(g.term, 1, 20);
  const Text line = PickTextLine(g.term, g.random, g.config.LevelPath.text() + "tentfind.txt", 0);
  WriteMarkupLine(g.term, "\v1\vg" + line);
  EnterPause(g, 19, 21);
  CopySquare(g, player).Content = kSleeper;
  FindBody(g, DrinkPotion);
}

}  // namespace morvek
