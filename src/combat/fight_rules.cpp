/*
 * Plays out a fight as arithmetic on two Fighters and draws nothing itself. FightRounds alternates
 * an exchange of blows with the player's answer, asked for through FightTurns, until one side's
 * Health is 0 or a run succeeds. Blows and failed runs both lower Health through TakeDamage, and
 * the loop conditions read it back, so the Fighters themselves carry the state from step to step.
 */
#include "combat/fight_rules.h"

#include <algorithm>

#include "platform/random.h"

namespace morvek {
namespace {

bool BothStand(const Fighter& player, const Fighter& opponent) {
  return player.Health > 0 && opponent.Health > 0;
}

void TakeDamage(Fighter& who, std::uint16_t damage) {
  // A plain subtraction would wrap below zero: 9 damage on 7 hit points must give 0, not 65534.
  who.Health = damage >= who.Health ? 0 : static_cast<std::uint16_t>(who.Health - damage);
}

Blow Strike(Random& random, const Fighter& attacker, Fighter& defender, bool with_phrase) {
  Blow blow;
  if (BlowHits(random, attacker.Offense, defender.Defense)) {
    blow.hit = true;
    blow.damage = DamageRoll(random, attacker.Offense);
    if (with_phrase) blow.phrase = random(static_cast<int>(attacker.AttackPhrases.size()));
    TakeDamage(defender, blow.damage);
  }
  return blow;
}

// Answers until the player attacks, gets away, or is no longer Alive. True when he got away.
bool AskBetweenExchanges(Random& random, Fighter& player, FightTurns& turns) {
  for (;;) {
    if (turns.Answer() == FightAnswer::kAttack) return false;
    const RunAttempt run = AttemptRun(random, player);
    turns.Ran(run);
    // A fatal run returns false, as an attack does; FightRounds then stops because Health is 0.
    if (run.escaped || player.Alive != 1) return run.escaped;
  }
}

}  // namespace

std::uint16_t DamageRoll(Random& random, std::uint16_t offense) {
  const int rolls = offense / 5;
  std::uint32_t sum = 0;
  for (int i = 0; i < rolls; ++i) sum += static_cast<std::uint32_t>(random(5) + 1);
  // Offense 23 makes four rolls of 1-5 and one of 1-3, so it deals 5 to 23.
  sum += static_cast<std::uint32_t>(random(offense % 5) + 1);
  return static_cast<std::uint16_t>(sum);
}

bool BlowHits(Random& random, std::uint16_t attack, std::uint16_t defense) {
  const int attack_roll = 2 * random(attack) + 1;
  const int defence_roll = random(defense) + 1;
  return attack_roll >= defence_roll;
}

Exchange StrikeExchange(Random& random, Fighter& player, Fighter& opponent) {
  Exchange exchange;
  exchange.player = Strike(random, player, opponent, false);
  if (opponent.Health > 0) exchange.opponent = Strike(random, opponent, player, true);
  return exchange;
}

RunAttempt AttemptRun(Random& random, Fighter& runner) {
  RunAttempt run;
  // Level 1 gives 62, so rolls 0 to 62 out of 0 to 99 escape; level 20 gives 100 and cannot fail.
  const int chance = (2 * runner.CharacterLevel + 60) % 256;
  if (chance >= random(100)) {
    run.escaped = true;
    return run;
  }
  run.damage = static_cast<std::uint16_t>((random(5 * runner.MazeLevel) + 1) % 256);
  TakeDamage(runner, run.damage);
  // Only a fatal run clears Alive here; a fatal blow leaves it at 1 for the encounter code to
  // clear.
  if (runner.Health == 0) {
    runner.Alive = 0;
    run.killed = true;
  }
  return run;
}

FightEnd FightRounds(Random& random, Fighter& player, Fighter& opponent, FightTurns& turns) {
  bool ran = false;
  do {
    turns.Exchanged(StrikeExchange(random, player, opponent));
    if (BothStand(player, opponent)) ran = AskBetweenExchanges(random, player, turns);
  } while (!ran && BothStand(player, opponent));
  if (opponent.Health == 0) return FightEnd::kWon;
  return ran ? FightEnd::kRan : FightEnd::kLost;
}

std::uint16_t AddExperience(std::uint16_t experience, std::uint32_t gain) {
  // The sum is taken in 32 bits so that it cannot wrap before the cap: 64990 plus 20 ends at
  // 65000.
  return static_cast<std::uint16_t>(
      std::min<std::uint32_t>(std::uint32_t{experience} + gain, kMaxExperience));
}

std::int32_t AddCoins(std::int32_t cash, std::int64_t coins) {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(cash) + coins);
}

std::int32_t ShareOf(std::int32_t cash, std::uint8_t percent) {
  // The product is formed in 64 bits, so large cash does not overflow; 10 percent of 255 gives 25.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(cash) * percent / 100);
}

}  // namespace morvek
