// The fight routine shared by monsters, gatekeepers and sleeping players.
#include "combat/fight.h"

#include <algorithm>

#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "door/screenfile.h"
#include "play/context.h"
#include "view/levelscreen.h"

namespace morvek {
namespace {

constexpr int kFirstTextRow = 16;
constexpr int kLastTextRow = 23;

// Hit points are compared and lowered as unsigned 16-bit numbers, stopping at 0.
std::uint16_t HitPoints(const PlayerRecord& who) { return static_cast<std::uint16_t>(who.Health); }

void TakeDamage(PlayerRecord& who, std::uint16_t damage) {
  const std::uint16_t hp = HitPoints(who);
  who.Health = static_cast<std::int16_t>(damage >= hp ? 0 : hp - damage);
}

const Text& AttackPhrase(const PlayerRecord& who, int k) {
  if (k == 1) return who.AttackPhrase1;
  if (k == 2) return who.AttackPhrase2;
  return who.AttackPhrase3;
}

// Reads keys until 'A' or 'R'; Enter attacks.
std::uint8_t AttackOrRun(Context& g) {
  for (;;) {
    const Key key = GetKey(g.term, true).Upper();
    if (key == Key::kEnter || key == 'A') return 'A';
    if (key == 'R') return 'R';
  }
}

void PlayerBlow(Context& g, int& row, const PlayerRecord& player, PlayerRecord& opponent) {
  if (BlowHits(g.random, player.Offense, opponent.Defense)) {
    const std::uint16_t damage = DamageRoll(g.random, player.Offense);
    WriteMarkup(g.term, "\v1\vpYou hit " + opponent.CharacterName.text() + " for " + NumToText(damage) +
                       " damage ...");
    NextFightLine(g, row);
    TakeDamage(opponent, damage);
  } else {
    WriteMarkup(g.term, "\v1\vpYou miss the " + opponent.CharacterName.text() + " completely ...");
    NextFightLine(g, row);
  }
}

void OpponentBlow(Context& g, int& row, PlayerRecord& player, const PlayerRecord& opponent) {
  if (BlowHits(g.random, opponent.Offense, player.Defense)) {
    const std::uint16_t damage = DamageRoll(g.random, opponent.Offense);
    WriteMarkup(g.term, "\v1\vbYou are ");
    WriteRaw(g.term, AttackPhrase(opponent, g.random(3) + 1));
    WriteRaw(g.term,
             " by " + opponent.CharacterName.text() + " for " + NumToText(damage) + " hitpoints");
    NextFightLine(g, row);
    TakeDamage(player, damage);
    UpdateStatus(g, {.health = true}, player);
    // The refresh leaves the cursor in the panel; right after a page pause no further line
    // step would bring it back before the prompt.
    if (row == kFirstTextRow) MoveCursor(g.term, 1, row);
  } else {
    WriteMarkup(g.term, "\v1\vb" + opponent.CharacterName.text() + " misses you completely ... ");
    NextFightLine(g, row);
  }
}

// The question between exchanges. True when the player ran away.
bool AskBetweenExchanges(Context& g, int& row, PlayerRecord& player, const PlayerRecord& opponent) {
  for (;;) {
    WriteMarkup(g.term, "\v1\vw" + opponent.CharacterName.text() + " \v0\vwhas \v1\vw" +
                       NumToText(HitPoints(opponent)) + " HP " +
                       "\v0\vw<\v1\vwA\v0\vw>ttack or <\v1\vwR\v0\vw>un [\v1\vwA\v0\vw] : ");
    if (AttackOrRun(g) == 'A') {
      WriteRaw(g.term, "ATTACK!");
      NextFightLine(g, row);
      return false;
    }
    WriteRaw(g.term, "RUN!");
    NextFightLine(g, row);
    const bool ran = TryToRun(g);
    UpdateStatus(g, {.health = true}, player);
    NextFightLine(g, row);
    if (row != kFirstTextRow) NextFightLine(g, row);
    // A failed run costs its own damage; the opponent does not strike before the next
    // answer.
    if (ran || player.Alive != 1) return ran;
  }
}

}  // namespace

std::uint16_t DamageRoll(Random& random, std::uint16_t offense) {
  const int rolls = offense / 5;
  std::uint32_t sum = 0;
  for (int i = 0; i < rolls; ++i) sum += static_cast<std::uint32_t>(random(5) + 1);
  sum += static_cast<std::uint32_t>(random(offense % 5) + 1);
  return static_cast<std::uint16_t>(sum);
}

bool BlowHits(Random& random, std::uint16_t attack, std::uint16_t defense) {
  const int attack_roll = 2 * random(attack) + 1;
  const int defence_roll = random(defense) + 1;
  return attack_roll >= defence_roll;
}

void NextFightLine(Context& g, int& row) {
  if (row < kLastTextRow) {
    ++row;
  } else {
    FightEnterPause(g);
    row = kFirstTextRow;
    ClearLines(g.term, kFirstTextRow, kLastTextRow);
  }
  MoveCursor(g.term, 1, row);
}

bool Fight(Context& g, PlayerRecord& opponent) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  ClearLines(g.term, 17, kLastTextRow);
  int row = 17;
  MoveCursor(g.term, 1, row);
  bool ran = false;
  // The player always strikes once, even at an opponent that has no hit points.
  do {
    PlayerBlow(g, row, player, opponent);
    if (HitPoints(opponent) > 0) OpponentBlow(g, row, player, opponent);
    if (row != kFirstTextRow) NextFightLine(g, row);
    if (HitPoints(opponent) > 0 && HitPoints(player) > 0) {
      ran = AskBetweenExchanges(g, row, player, opponent);
    }
  } while (!ran && HitPoints(opponent) > 0 && HitPoints(player) > 0);
  return HitPoints(opponent) == 0;
}

bool TryToRun(Context& g) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  const int chance = (2 * player.CharacterLevel + 60) % 256;
  if (chance >= g.random(100)) {
    const Text line = PickTextLine(g.term, g.random, g.config.LevelPath.text() + "run.txt", 0);
    WriteMarkup(g.term, "\v1\vg" + PadRight(line, 79));
    return true;
  }
  const auto damage = static_cast<std::uint16_t>((g.random(5 * player.MazeLevel) + 1) % 256);
  WriteMarkup(
      g.term, "\v1\vgYou try to run, but are hit for \vw" + NumToText(damage) + " \vgpoints of damage");
  if (damage >= HitPoints(player)) {
    player.Health = 0;
    player.Alive = 0;
  } else {
    TakeDamage(player, damage);
  }
  return false;
}

std::uint16_t AddExperience(std::uint16_t experience, std::uint32_t gain) {
  return static_cast<std::uint16_t>(
      std::min<std::uint32_t>(std::uint32_t{experience} + gain, kMaxExperience));
}

std::int32_t AddCoins(std::int32_t cash, std::int64_t coins) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(cash) + coins);
}

std::int32_t ShareOf(std::int32_t cash, std::uint8_t percent) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(cash) * percent / 100);
}

void WriteSearchFinds(Context& g, std::int32_t coins, std::uint32_t experience) {
  WriteMarkup(g.term, "\v1\vbSearching you find \vw" + NumToText(coins) + "\vb in coin, and earn \vw" +
                     NumToText(static_cast<std::int32_t>(experience)) + "\vb experience!");
}

void FightEnterPause(Context& g) {
  MoveCursor(g.term, 70, kLastTextRow);
  WriteMarkup(g.term, "\v0\vb[\v1\vbENTER\v0\vb]");
  WaitForEnter(g.term, true);
}

}  // namespace morvek
