// Traps: walking onto one, springing it with its effect, the news and the fall to the level
// below, and finding that a trap one knew of has gone.
#include "shops/traps.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "db/mazes.h"
#include "db/players.h"
#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "messages/news.h"
#include "platform/files.h"
#include "play/context.h"
#include "shops/store.h"
#include "view/levelscreen.h"

namespace morvek {
namespace {

bool IsMovesEffect(std::uint8_t effect) { return effect == 'M' || effect == 'X'; }

}  // namespace

TrapRecord LoadTrapRecord(Context& g, std::uint8_t n) {
  const Text path = g.config.LevelPath.text() + kTrapFileName;
  auto file = g.files().OpenRecords(path.view(), TrapRecord::kSize, Files::Mode::kExisting);
  std::array<std::uint8_t, TrapRecord::kSize> bytes{};
  file->Read(n, bytes);  // record n - 1 from 0; n = 0 is refused as a FileError
  return DecodeTrap(bytes);
}

Text CarriedTrapName(Context& g) {
  const std::uint8_t n = g.caller.CurrentPlayer.TrapNumber;
  return n == 0 ? Text() : LoadTrapRecord(g, n).TrapName.text();
}

int TrapAmount(const TrapRecord& trap, int draw) {
  int v = trap.TrapLow + 1 + draw;
  if (IsMovesEffect(trap.TrapEffect) && v % 2 != 0) ++v;
  return v;
}

Text TrapEffectOn(PlayerRecord& player, std::uint8_t effect, int v) {
  switch (effect) {
    case 'H':
      player.Health =
          player.Health <= v ? std::int16_t{0} : static_cast<std::int16_t>(player.Health - v);
      return "You loose " + NumToText(v) + " hitpoints!";
    case 'C': {
      // A percentage above 100 would leave a debt: the trap takes at most all the cash.
      const std::int64_t loss =
          std::min<std::int64_t>(std::int64_t{player.Cash} * v / 100, std::max(0, player.Cash));
      player.Cash = static_cast<std::int32_t>(player.Cash - loss);
      return NumToText(v) + "% of your money is lost!";
    }
    case 'M':
      if (player.MovesLeft > v) {
        player.MovesLeft = static_cast<std::uint16_t>(player.MovesLeft - v);
        return NumToText(v) + " moves are lost in your struggle.";
      }
      player.MovesLeft = 0;
      return "After getting yourself free, you are too tired to continue";
    case 'L':
      if (player.MazeLevel == 1) return "You have fell down 0 levels (haha)";
      --player.MazeLevel;
      return "You have fell down 1 level ...";
    case 'X':
      player.MovesLeft =
          player.MovesLeft > v ? static_cast<std::uint16_t>(player.MovesLeft - v) : 2;
      return "After wandering for sometime, you escape the myst";
    default:
      return "The trap fizzles out and does you no harm.";
  }
}

void ApplyTrapEffect(Context& g, PlayerRecord& player, std::uint8_t t) {
  const TrapRecord trap = LoadTrapRecord(g, t);
  ClearLines(g.term, 16, 23);
  MoveCursor(g.term, 1, 16);
  WriteMarkupLine(g.term, "\v0\vb[\v1\vw" + TrimRight(trap.TrapName) + "\v0\vb]");
  WriteMarkupLine(g.term, "\v1\vg" + trap.TrapText1.text());
  WriteRawLine(g.term, trap.TrapText2);
  WriteRawLine(g.term, trap.TrapText3);
  WriteRawLine(g.term, "");
  const int v = TrapAmount(trap, g.random(int{trap.TrapHigh} - int{trap.TrapLow}));
  WriteMarkupLine(g.term, "\v1\vy" + TrapEffectOn(player, trap.TrapEffect, v));
  UpdateStatus(g, {.moves = true, .cash = true, .health = true}, player);
}

void StepOnTrap(Context& g) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  MazeCell& copy = g.caller.PlayerMaze.At(player.MazeX, player.MazeY);
  const std::uint8_t trap = g.caller.LevelMaze.At(player.MazeX, player.MazeY).Content;
  if (copy.Content != kEmpty) {  // his own trap, or one he spotted
    copy.Content = trap;
    return;
  }
  if (g.random(100) > player.Wisdom) {
    SpringTrap(g);
    return;
  }
  if (g.random(100) > 50) return;
  ClearLines(g.term, 17, 19);
  MoveCursor(g.term, 1, 17);
  WriteMarkupLine(g.term, "\v1\vyYou see a trap in the shadows and make quick a note of its locale");
  MoveCursor(g.term, 70, 23);
  WriteMarkup(g.term, "\v0\vb[\v1\vbENTER\v0\vb]");
  copy.Content = trap;
  WaitForEnter(g.term, false);
  ClearLines(g.term, 17, 23);
  UpdateStatus(g, {.cash = true}, player);
}

void SpringTrap(Context& g) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  const int x = player.MazeX;
  const int y = player.MazeY;
  PlayerRecord victim = player;
  ApplyTrapEffect(g, victim, g.caller.LevelMaze.At(x, y).Content);
  // A character fined for leaving on the trap sleeps there: with the trap gone he lies in
  // plain sight.
  const bool sleeper = SleeperAtSquare(g.db(), x, y, player.MazeLevel, g.caller.PlayerRecordNo());
  g.caller.LevelMaze.At(x, y).Content = sleeper ? kSleeper : kEmpty;
  g.caller.PlayerMaze.At(x, y).Content = kEmpty;
  const bool dead = victim.Health <= 0;
  if (dead) {
    victim.Alive = 0;
    RedrawSquare(g, x, y);
    victim.MazeX = kStoreX;
    victim.MazeY = kStoreY;
  }
  AddNews(g, "\v1\vp" + victim.CharacterName.text() + " was humilated by some pranksters trap!");
  // The effect is the caller's own before the pause, so that a hang-up there saves it.
  const bool fell = victim.MazeLevel != player.MazeLevel;
  if (fell) {
    // The fall: the old level is saved with the record as it was before the trap, then the
    // victim starts again on the store square of the level below.
    g.caller.ChangeLevel(g.db(), victim.MazeLevel);
    victim.MazeX = kStoreX;
    victim.MazeY = kStoreY;
  }
  player = victim;
  if (dead) {
    MoveCursor(g.term, 1, 23);
    WriteMarkup(g.term, "\v1\vyYou have been killed by this trap ...");
  }
  EnterPause(g, 16, 23);
  RefreshLevelScreen(g, {.full = fell,
                         .bar = true,
                         .can_move = player.Alive != 0,
                         .square_line_shown = !fell,
                         .describe_square = true});
}

void TrapGoneNotice(Context& g) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  MoveCursor(g.term, 1, 16);
  ClearLines(g.term, 16, 19);
  WriteMarkupLine(g.term, "\v1\vgYou could have sworn you had seen a trap here before!  A small stain");
  WriteRawLine(g.term, "dried blood indicates that the trap must have caught someone.");
  MoveCursor(g.term, 70, 19);
  WriteMarkup(g.term, "\v0\vb[\v1\vbENTER\v0\vb]");
  g.caller.PlayerMaze.At(player.MazeX, player.MazeY).Content = kEmpty;
  WaitForEnter(g.term, false);
  ClearLines(g.term, 16, 19);
  RefreshLevelScreen(g, {.bar = true, .can_move = player.Alive != 0, .describe_square = true});
}

}  // namespace morvek
