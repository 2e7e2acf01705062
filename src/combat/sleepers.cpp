// Sleeping players: the body on a square, the choice to attack it, and the fight with a
// sleeper who strikes back at full strength.
#include "combat/sleepers.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "combat/fight.h"
#include "combat/fighter.h"
#include "db/blank_name.h"
#include "db/mazes.h"
#include "db/players.h"
#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "messages/mail.h"
#include "messages/news.h"
#include "platform/byte_lock.h"
#include "play/context.h"
#include "view/levelscreen.h"

namespace morvek {
namespace {

constexpr Text kChoices =
    "\v0\vw<\v1\vwA\v0\vw>ttack, <\v1\vwC\v0\vw>ontinue your adventure, <\v1\vwP\v0\vw>otion";

void VictimKilled(Context& g, PlayerRecord& attacker, PlayerRecord& victim) {
  const std::int32_t loot = ShareOf(victim.Cash, attacker.FindPercent);
  const std::uint16_t gain = victim.Experience / 10;
  // Both records change before anything is written to the caller: the session may end on
  // any write (time out), and whatever is saved then must not hold the coins twice.
  attacker.Cash = AddCoins(attacker.Cash, loot);
  attacker.Experience = AddExperience(attacker.Experience, gain);
  victim.Alive = 0;
  victim.Cash = AddCoins(victim.Cash, -std::int64_t{loot});
  victim.Health = 0;
  g.caller.LevelMaze.At(victim.MazeX, victim.MazeY).Content = kEmpty;  // the body is gone
  victim.MazeX = kStoreX;
  victim.MazeY = kStoreY;

  MoveCursor(g.term, 1, 22);
  WriteMarkupLine(g.term, "\v1\vbYou have KILLED \v1\vw" + victim.CharacterName.text());
  WriteSearchFinds(g, loot, gain);
  UpdateStatus(g, {.cash = true, .experience = true}, attacker);
  AddNews(g, "\v1\vg" + attacker.CharacterName.text() + " beat up " + victim.CharacterName.text());

  MailBody body;
  body[0] = "It seems you were beat up by that blasted " + attacker.CharacterName.text();
  body[1] = "They made away with " + NumToText(loot) + " of your cash!";
  body[3] = "Looks like it is time for a little revenge?";
  SendMail(g, g.config.CastleName, victim.CharacterName, body);
}

void AttackerKilled(Context& g, PlayerRecord& attacker, PlayerRecord& victim) {
  const std::int32_t loot = ShareOf(attacker.Cash, victim.FindPercent);
  const int x = attacker.MazeX;
  const int y = attacker.MazeY;
  victim.Cash = AddCoins(victim.Cash, loot);
  attacker.Cash = AddCoins(attacker.Cash, -std::int64_t{loot});
  attacker.Alive = 0;
  attacker.MazeX = kStoreX;
  attacker.MazeY = kStoreY;
  MoveCursor(g.term, 1, 22);
  WriteMarkupLine(
      g.term, "\v1\vyYou have been SLAUGHTERED, loosing \vw" + NumToText(loot) + " \vygold ...");
  WriteMarkup(g.term, "\v1\vyYou will have to start again tomorrow from the General Store");
  MoveCursor(g.term, x + 31, y / 2);
  WriteMarkup(g.term, "\v1\vg▄\v0\vc");
  UpdateStatus(g, {.cash = true}, attacker);
  AddNews(g, "\v1\vc" + victim.CharacterName.text() + " retaliated and killed " +
                 attacker.CharacterName.text());
}

}  // namespace

void AttackSleeper(Context& g, PlayerRecord& victim) {
  PlayerRecord& attacker = g.caller.CurrentPlayer;
  ClearLines(g.term, 16, 23);
  MoveCursor(g.term, 1, 16);
  WriteMarkupLine(g.term, "\v1\vyYou boot em' in the ribs and prepare for battle");
  // He strikes back with his own numbers and attack phrases. What the blows do to him is
  // not kept: unless he is killed his Health goes back to what it was before the fight.
  Fighter sleeper = AsFighter(victim);
  switch (Fight(g, sleeper)) {
    case FightEnd::kWon:
      VictimKilled(g, attacker, victim);
      break;
    case FightEnd::kRan:
      UpdateStatus(g, {.moves = true}, attacker);
      AddNews(g, "\v1\vr" + attacker.CharacterName.text() + " attacked " +
                     victim.CharacterName.text() + ", then " + "ran like a scared chicken.");
      break;
    case FightEnd::kLost:
      AttackerKilled(g, attacker, victim);
      break;
  }
}

void FindBody(Context& g, PotionAction drink_potion) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  const int x = player.MazeX;
  const int y = player.MazeY;
  PlayerRecord victim;
  const std::optional<RecordNo> victim_no =
      FindSleeperAtSquare(g.db(), x, y, player.MazeLevel, g.caller.PlayerRecordNo(), victim);
  // While he is fought nobody plays him, nor fights him on another node. One who is being
  // fought elsewhere right now (or has woken up this instant) is left alone: his body is
  // not this caller's to find or to clear.
  std::unique_ptr<ByteLock> victim_lock;
  if (victim_no) {
    victim_lock = TryLockCharacter(g.db(), *victim_no);
    if (victim_lock == nullptr) return;
  }
  if (IsBlankName(victim.CharacterName)) {
    g.caller.ClearStaleBody(g.db(), x, y);
    return;
  }

  MoveCursor(g.term, 1, 16);
  ClearLines(g.term, 16, 19);
  WriteMarkupLine(g.term, "\v1\vgYour carefully trained eye noticed a body lying in the shadows.  Upon");
  WriteMarkupLine(g.term, "\v1\vgclose examination you notice it is \vw" + victim.CharacterName.text() +
                         " \v0\vg(" + "\vwLevel=" + NumToText(victim.CharacterLevel) + "\v0\vg)");
  WriteRawLine(g.term, "");
  WriteMarkupLine(g.term, kChoices);
  for (bool done = false; !done;) {
    MoveCursor(g.term, 1, 20);
    WriteMarkup(g.term, "\v0\vb[\v1\vcCOMBAT\v0\vb] \v1\vbWhat is thy wish, master : \vw");
    switch (GetKey(g.term, true).Upper().code()) {
      case 'A': {
        WriteRawLine(g.term, "Attack");
        // From the first blow his change is the caller's state's to write: at the end of the
        // fight, or with the caller's own save should the call end in it.
        PlayerRecord& fought =
            g.caller.BeginSleeperFight(victim_no.value(), victim, std::move(victim_lock));
        fought.Health = fought.MaxHealth;  // a sleeper fights at full strength
        AttackSleeper(g, fought);
        victim = g.caller.CommitSleeperFight(g.db());
        done = true;
        break;
      }
      case 'P':
        drink_potion(g);
        MoveCursor(g.term, 1, 19);
        WriteMarkupLine(g.term, kChoices);
        break;
      case 'C':
        WriteRawLine(g.term, "Continue");
        WriteMarkupLine(g.term, "\v1\vrYou decide your blade is too dull and ignore the body");
        UpdateStatus(g, {.moves = true}, player);
        done = true;
        break;
      default:
        break;
    }
  }
  victim_lock.reset();
  FightEnterPause(g);
  ClearLines(g.term, 16, 23);
  g.caller.PlayerMaze.At(x, y).Content = victim.Alive == 1 ? kSleeper : kEmpty;
  RefreshLevelScreen(g, {.bar = true, .can_move = player.Alive == 1});
}

}  // namespace morvek
