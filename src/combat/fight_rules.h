// The rules of a fight, on two fighters and the random source: the hit and damage rolls, the
// exchange of blows, running away and the rounds up to the fight's end. They change the
// fighters and return what happened; whoever shows the fight draws that (combat/fight.h).
#pragma once

#include <cstdint>
#include <optional>

#include "combat/fighter.h"

namespace morvek {

class Random;

// Experience never grows past this.
inline constexpr std::uint16_t kMaxExperience = 65000;

// The damage of one hit: offense div 5 rolls of 1-5, plus 1 to offense mod 5 (1 when that
// is 0). Offense 0 deals 1.
std::uint16_t DamageRoll(Random& random, std::uint16_t offense);
// One blow's hit test: 2 x Random(attack) + 1 against Random(defense) + 1; the blow hits
// when the first is at least the second. Defense 0 never saves.
bool BlowHits(Random& random, std::uint16_t attack, std::uint16_t defense);

// One blow, as struck.
struct Blow {
  bool hit = false;
  std::uint16_t damage = 0;  // 0 on a miss
  // The opponent's hit: which of his AttackPhrases (0-2) it is told with. The player's blows
  // use no phrase.
  int phrase = 0;
};

// One exchange: the player strikes, and the opponent strikes back while he still stands.
struct Exchange {
  Blow player;
  std::optional<Blow> opponent;
};

// One attempt to run away.
struct RunAttempt {
  bool escaped = false;
  std::uint16_t damage = 0;  // of a failed run
  bool killed = false;       // the failed run took his last hit points
};

enum class FightEnd {
  kWon,   // the opponent's hit points reached 0
  kLost,  // the player's did
  kRan,   // the player ran away
};

// The player's answer between exchanges.
enum class FightAnswer { kAttack, kRun };

// The exchange: the player's blow (his Offense against the opponent's Defense), then, if the
// opponent still has hit points, the opponent's (with one of his attack phrases on a hit).
// The damage is taken at once, stopping at 0.
Exchange StrikeExchange(Random& random, Fighter& player, Fighter& opponent);

// The player tries to run: he gets away when (2 x CharacterLevel + 60) mod 256 is at least
// Random(100); otherwise he is hit for (Random(5 x MazeLevel) + 1) mod 256, and damage that
// reaches his hit points leaves him at 0 and not Alive.
RunAttempt AttemptRun(Random& random, Fighter& runner);

// Whoever shows the rounds: he is told each exchange and each run as it happens, and gives
// the player's answer whenever both still stand after an exchange or a failed run.
class FightTurns {
 public:
  virtual ~FightTurns() = default;
  virtual void Exchanged(const Exchange& exchange) = 0;
  virtual FightAnswer Answer() = 0;
  virtual void Ran(const RunAttempt& run) = 0;
};

// The rounds of a fight, from the first exchange (the player always strikes once, even at an
// opponent without hit points) to its end. After a failed run the player is asked again
// without a counter-blow while he is Alive. Both fighters are changed in place.
FightEnd FightRounds(Random& random, Fighter& player, Fighter& opponent, FightTurns& turns);

// Experience plus a gain, stopping at kMaxExperience.
std::uint16_t AddExperience(std::uint16_t experience, std::uint32_t gain);
// Cash plus signed coins, wrapping as the 32-bit record field does.
std::int32_t AddCoins(std::int32_t cash, std::int64_t coins);
// The cash share `percent` of `cash` (div 100, the remainder dropped).
std::int32_t ShareOf(std::int32_t cash, std::uint8_t percent);

}  // namespace morvek
