// The castle visit: the daily rules on entering, the command loop, the steps through the
// maze and what each square starts, quitting and falling asleep.
#include "castle/levelloop.h"

#include "castle/daily_reset.h"
#include "combat/gatekeeper.h"
#include "combat/monsters.h"
#include "combat/sleepers.h"
#include "db/blank_name.h"
#include "db/mazes.h"
#include "db/players.h"
#include "door/input.h"
#include "door/markup.h"
#include "messages/mail.h"
#include "messages/news.h"
#include "play/context.h"
#include "shops/items.h"
#include "shops/store.h"
#include "shops/traps.h"
#include "shops/vending.h"
#include "view/levelscreen.h"

namespace morvek {
namespace {

constexpr int kStepCost = 2;

// One remaining move is enough here, though TakeStep needs two; the other actions stay open to
// him.
bool CanMove(const PlayerRecord& player) { return player.Alive == 1 && player.MovesLeft != 0; }

std::uint8_t SquareContent(const Context& g, const PlayerRecord& player) {
  return g.caller.LevelMaze.At(player.MazeX, player.MazeY).Content;
}

// Squares that a step with the last moves may not use up the day on.
bool KeepsLastMoves(std::uint8_t c) {
  return c == kGatekeeper || c == kKey || c == kSleeper || c == kStore || c == kTent ||
         c == kVending;
}

// The three letters do the same thing: SquareAction goes by the square, not by the key.
bool IsSquareActionKey(Key key) { return key == 'E' || key == 'A' || key == 'V'; }

// What the new square holds, once the player stands on it.
void Encounter(Context& g, PlayerRecord& player) {
  // The level's square and the caller's own map are compared. A tent that his map marks as a
  // sleeper must be tested first, or the plain tent case below would take it.
  const std::uint8_t c = SquareContent(g, player);
  const std::uint8_t p = g.caller.PlayerMaze.At(player.MazeX, player.MazeY).Content;
  if (c == kTent && p == kSleeper) {
    FindBody(g, DrinkPotion);
  } else if (IsTrapCode(c)) {
    StepOnTrap(g);
  } else if (c == kSleeper) {
    FindBody(g, DrinkPotion);
  } else if (c == kTent) {
    FindTent(g);
  } else {
    // His map still shows something that the level no longer has. Any content not handled above
    // also comes here, so a monster may turn up on those squares too.
    if (p != kEmpty) TrapGoneNotice(g);
    if (MonsterComes(g.random, player.MazeLevel)) MonsterEncounter(g);
  }
}

}  // namespace

void PlayCastle(Context& g) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  ShowNews(g);
  ReadNewMail(g, player.CharacterName);
  // Changes the record in memory only; the write that follows stores the new day.
  DailyReset(g);
  if (!g.caller.WriteCallerRecord(g.db(), player)) return;  // his character was deleted meanwhile
  // The level as other nodes have left it while he was in the menu.
  g.caller.MergeStoredLevelMaze(g.db());
  ClearScreen(g.term);
  WriteMarkup(g.term, "\v1\vp■ \v1\vwPurging Old Characters ...");
  // By now his own stored record bears today's date, so he cannot count as away too long himself.
  PurgeOldCharacters(g);

  bool leave = false;
  bool can_move = CanMove(player);
  bool shown = RefreshLevelScreen(
      g, {.full = true, .bar = true, .can_move = can_move, .describe_square = true});
  while (!leave) {
    // Looked at before each key is read: with LastLevelKey 2 the key of level 3 is picked up, with
    // 3 it is not. The continue relies on PickUpKey making this test false; otherwise GetKey would
    // never be reached.
    if (SquareContent(g, player) == kKey && player.LastLevelKey < player.MazeLevel) {
      PickUpKey(g);
      shown = RefreshLevelScreen(
          g,
          {.bar = true, .can_move = can_move, .square_line_shown = true, .describe_square = true});
      continue;
    }
    const Key key = GetKey(g.term, true).Upper();
    const std::optional<Step> step = StepOf(key);
    bool ignored = false;
    // When he cannot move, the step, action and item keys fall through to the last branch and are
    // ignored.
    if (step && can_move) {
      TakeStep(g, *step);
    } else if (IsSquareActionKey(key) && can_move) {
      SquareAction(g, can_move);
    } else if (key == 'U' && can_move) {
      leave = UseItemMenu(g);
    } else if (key == 'M') {
      MailMenu(g, can_move);
    } else if (key == 'O') {
      OthersMenu(g, can_move);
    } else if (key == 'R' || key.Redraws()) {
      shown = RefreshLevelScreen(g, {.full = true,
                                     .bar = true,
                                     .can_move = can_move,
                                     .square_line_shown = shown,
                                     .describe_square = can_move});
    } else if (key == 'Q') {
      // A player who can still act must pass QuitInMaze, which may keep him here. One who is dead
      // or out of moves leaves at once, a living one with a tent being offered its use first.
      if (can_move) {
        leave = QuitInMaze(g);
      } else {
        WriteRawLine(g.term, "Quit");
        if (player.HasTent == 1 && player.Alive == 1) OfferTent(g);
        leave = true;
      }
    } else {
      ignored = true;
    }
    // Any command may have cost moves or his life, so this is worked out again before the next key
    // or redraw.
    if (!leave) can_move = CanMove(player);
    if (ignored) continue;
    if (IsBlankName(player.CharacterName) || g.caller.character_gone()) {
      leave = true;
    } else if (!leave && !IsSquareActionKey(key)) {
      shown = RefreshLevelScreen(
          g, {.can_move = can_move, .square_line_shown = shown, .describe_square = true});
    }
  }
  // The loop also ends when the character is gone, and then there is no body to lay down.
  if (IsBlankName(player.CharacterName) || g.caller.character_gone()) return;
  g.caller.FallAsleep(g.db());
}

std::optional<Step> StepOf(Key key) {
  if (key == '8' || key == Key::kUp) return Step::kNorth;
  if (key == '2' || key == Key::kDown) return Step::kSouth;
  if (key == '4' || key == Key::kLeft) return Step::kWest;
  if (key == '6' || key == Key::kRight) return Step::kEast;
  return std::nullopt;
}

// Rooms lie two grid cells apart with a wall slot between them. From x 4, a step west tests the
// slot at 3 and lands on 2. A step that fails costs no moves and starts no encounter.
void TakeStep(Context& g, Step step) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  const int old_x = player.MazeX;
  const int old_y = player.MazeY;
  int x = old_x;
  int y = old_y;
  bool moved = false;
  if (player.Alive == 1 && player.MovesLeft >= kStepCost) {
    // Only the wall slot between the two rooms is tested; the store's east side is the open
    // castle door, which leads nowhere.
    int dx = 0;
    int dy = 0;
    if (step == Step::kSouth) dy = 1;
    if (step == Step::kWest) dx = -1;
    if (step == Step::kEast && !(x == kStoreX && y == kStoreY)) dx = 1;
    if (step == Step::kNorth) dy = -1;
    // The grid test comes first, so a slot beyond the edge is never read.
    if ((dx != 0 || dy != 0) && MazeRecord::OnGrid(x + 2 * dx, y + 2 * dy) &&
        g.caller.LevelMaze.At(x + dx, y + dy).Wall == 0) {
      x += 2 * dx;
      y += 2 * dy;
      moved = true;
    }
  }
  // x and y are the new square after a move and the old one otherwise, so his own map is marked
  // even when the step fails.
  g.caller.PlayerMaze.At(x, y).Wall = 1;
  if (!moved) return;

  player.MovesLeft -= kStepCost;
  // Going from 2 moves to 0 on a store gives the 2 back, so he can use the square and still step
  // off it; on an empty square he stays at 0.
  if (player.MovesLeft == 0 && KeepsLastMoves(g.caller.LevelMaze.At(x, y).Content)) {
    player.MovesLeft = kStepCost;
  }
  if (player.MovesLeft != 0) {
    UpdateStatus(g, {.moves = true, .marker = true}, player);
  } else {
    UpdateStatus(g, {.moves = true}, player);
    // PlayCastle works out can_move only after this function returns, so the bar is redrawn here,
    // before the encounter.
    RefreshLevelScreen(g, {.bar = true, .can_move = false});
  }
  RedrawSquare(g, old_x, old_y);
  // Two grid rows share one screen row: the square at x 4, y 6 is drawn at column 35, row 3.
  MoveCursor(g.term, x + 31, y / 2);
  WriteMarkup(g.term, "\v1\vr▄");
  // Set before Encounter, which finds the square through these fields.
  player.MazeX = static_cast<std::uint8_t>(x);
  player.MazeY = static_cast<std::uint8_t>(y);
  // What lies on the square now, as other nodes have left it.
  g.caller.MergeStoredLevelMaze(g.db());
  Encounter(g, player);
}

void SquareAction(Context& g, bool can_move) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  switch (SquareContent(g, player)) {
    case kStore:
      EnterGeneralStore(g);
      break;
    case kVending:
      UseVendingMachine(g, can_move);
      break;
    case kGatekeeper:
      MeetGatekeeper(g);
      break;
    default:
      break;
  }
}

// Only the question at the end can give true. A refusal, a body in a tent or a sprung trap keeps
// him in the castle, and PlayCastle goes on with the next key.
bool QuitInMaze(Context& g) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  WriteRawLine(g.term, "Quit");
  const std::uint8_t c = SquareContent(g, player);
  bool ask = false;
  if ((c == kStore && player.Alive == 1) || c == kVending || c == kGatekeeper || c == kSleeper ||
      c == kKey) {
    RefuseSleep(g);
  } else if (c == kTent) {
    // Marks the tent on his own map, so that stepping onto it again takes the first case of
    // Encounter.
    g.caller.PlayerMaze.At(player.MazeX, player.MazeY).Content = kSleeper;
    FindBody(g, DrinkPotion);
  } else if (IsTrapCode(c)) {
    SpringTrap(g);
  } else {
    ask = true;
  }
  bool yes = false;
  if (ask) {
    WriteMarkup(g.term, "\v1\vgAre you sure \v0\vg(\v1\vcY\v0\vg/\v1\vgn\v0\vg) : \v1\vw");
    yes = AskYes(g.term, true);
    WriteRawLine(g.term, yes ? Text("Y") : Text("N"));
  }
  if (!yes) ClearLines(g.term, 19, 20);
  return yes;
}

}  // namespace morvek
