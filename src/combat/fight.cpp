// The fight routine shared by monsters, gatekeepers and sleeping players: its rules' outcomes
// drawn in the text area of the level screen.
#include "combat/fight.h"

#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "door/screenfile.h"
#include "play/context.h"
#include "view/levelscreen.h"

namespace morvek {
namespace {

// A fight opens on row 17; the pages after a pause start here, on row 16.
constexpr int kFirstTextRow = 16;
constexpr int kLastTextRow = 23;

// Reads keys until 'A' or 'R'; Enter attacks.
std::uint8_t AttackOrRun(Context& g) {
  for (;;) {
    const Key key = GetKey(g.term, true).Upper();
    if (key == Key::kEnter || key == 'A') return 'A';
    if (key == 'R') return 'R';
  }
}

// The run's line: an escape line of run.txt, picked with the generator right after the run's
// own roll, or the damage, which goes into the runner's record once its line is written.
void DrawRun(Context& g, const RunAttempt& run, const Fighter& runner, PlayerRecord& record) {
  if (run.escaped) {
    const Text line = PickTextLine(g.term, g.random, g.config.LevelPath.text() + "run.txt", 0);
    WriteMarkup(g.term, "\v1\vg" + PadRight(line, 79));
    return;
  }
  WriteMarkup(g.term, "\v1\vgYou try to run, but are hit for \vw" + NumToText(run.damage) +
                          " \vgpoints of damage");
  TakeFightChanges(runner, record);
}

// The fight as the caller sees it, in the text area from row 17.
class FightScreen final : public FightTurns {
 public:
  FightScreen(Context& g, const Fighter& player, const Fighter& opponent)
      : g_(g), record_(g.caller.CurrentPlayer), player_(player), opponent_(opponent) {}

  void Exchanged(const Exchange& exchange) override {
    DrawPlayerBlow(exchange.player);
    if (exchange.opponent) DrawOpponentBlow(*exchange.opponent);
    if (row_ != kFirstTextRow) NextFightLine(g_, row_);
  }

  FightAnswer Answer() override {
    WriteMarkup(g_.term, "\v1\vw" + opponent_.Name.text() + " \v0\vwhas \v1\vw" +
                             NumToText(opponent_.Health) + " HP " +
                             "\v0\vw<\v1\vwA\v0\vw>ttack or <\v1\vwR\v0\vw>un [\v1\vwA\v0\vw] : ");
    if (AttackOrRun(g_) == 'A') {
      WriteRaw(g_.term, "ATTACK!");
      NextFightLine(g_, row_);
      return FightAnswer::kAttack;
    }
    WriteRaw(g_.term, "RUN!");
    NextFightLine(g_, row_);
    return FightAnswer::kRun;
  }

  void Ran(const RunAttempt& run) override {
    DrawRun(g_, run, player_, record_);
    UpdateStatus(g_, {.health = true}, record_);
    NextFightLine(g_, row_);
    if (row_ != kFirstTextRow) NextFightLine(g_, row_);
  }

 private:
  void DrawPlayerBlow(const Blow& blow) {
    if (blow.hit) {
      WriteMarkup(g_.term, "\v1\vpYou hit " + opponent_.Name.text() + " for " +
                               NumToText(blow.damage) + " damage ...");
    } else {
      WriteMarkup(g_.term, "\v1\vpYou miss the " + opponent_.Name.text() + " completely ...");
    }
    NextFightLine(g_, row_);
  }

  void DrawOpponentBlow(const Blow& blow) {
    if (!blow.hit) {
      WriteMarkup(g_.term, "\v1\vb" + opponent_.Name.text() + " misses you completely ... ");
      NextFightLine(g_, row_);
      return;
    }
    WriteMarkup(g_.term, "\v1\vbYou are ");
    WriteRaw(g_.term, opponent_.AttackPhrases[static_cast<std::size_t>(blow.phrase)]);
    WriteRaw(g_.term,
             " by " + opponent_.Name.text() + " for " + NumToText(blow.damage) + " hitpoints");
    NextFightLine(g_, row_);
    TakeFightChanges(player_, record_);
    UpdateStatus(g_, {.health = true}, record_);
    // The refresh leaves the cursor in the panel; right after a page pause no further line
    // step would bring it back before the prompt.
    if (row_ == kFirstTextRow) MoveCursor(g_.term, 1, row_);
  }

  Context& g_;
  PlayerRecord& record_;
  const Fighter& player_;
  const Fighter& opponent_;
  int row_ = 17;
};

}  // namespace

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

FightEnd Fight(Context& g, Fighter& opponent) {
  Fighter player = AsFighter(g.caller.CurrentPlayer);
  ClearLines(g.term, 17, kLastTextRow);
  MoveCursor(g.term, 1, 17);
  FightScreen screen(g, player, opponent);
  return FightRounds(g.random, player, opponent, screen);
}

bool TryToRun(Context& g) {
  PlayerRecord& record = g.caller.CurrentPlayer;
  Fighter runner = AsFighter(record);
  const RunAttempt run = AttemptRun(g.random, runner);
  DrawRun(g, run, runner, record);
  return run.escaped;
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
