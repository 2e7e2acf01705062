// Wandering monsters: the monster files, the encounter after a step and its three ends.
#include "combat/monsters.h"

#include <array>
#include <cstdint>

#include "combat/fight.h"
#include "combat/fighter.h"
#include "combat/monster_record.h"
#include "db/mazes.h"
#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "messages/news.h"
#include "platform/files.h"
#include "platform/random.h"
#include "play/context.h"
#include "view/levelscreen.h"

namespace morvek {
namespace {

// Differs from both 'A' and 'R', and so marks a failed run after which the player is asked again.
constexpr std::uint8_t kNoAnswer = 0;

std::uint8_t AttackOrRun(Context& g) {
  for (;;) {
    const Key key = GetKey(g.term, true).Upper();
    if (key == Key::kEnter || key == 'A') return 'A';
    if (key == 'R') return 'R';
  }
}

// Reads Health and not Alive, because a fatal blow leaves Alive at 1 until Slaughtered clears it.
bool Dead(const PlayerRecord& player) { return player.Health == 0; }

void PayOut(Context& g, PlayerRecord& player, const Fighter& monster) {
  player.Cash = AddCoins(player.Cash, monster.Cash);
  player.Experience = AddExperience(player.Experience, monster.Experience);
  MoveCursor(g.term, 1, 23);
  WriteSearchFinds(g, monster.Cash, monster.Experience);
  UpdateStatus(g, {.cash = true, .experience = true}, player);
}

void Slaughtered(Context& g, PlayerRecord& player, const Fighter& monster) {
  MoveCursor(g.term, 1, 22);
  WriteMarkupLine(g.term, "\v1\vyYou have been SLAUGHTED by " + monster.Name.text());
  WriteMarkup(g.term, "\v1\vyYou will have to start again tomorrow from the General Store");
  player.Alive = 0;
  // Must precede the move to the store, since it redraws the square where he fell.
  RedrawSquare(g, player.MazeX, player.MazeY);
  player.MazeX = kStoreX;
  player.MazeY = kStoreY;
  UpdateStatus(g, {.cash = true}, player);
  AddNews(g, "\v1\vp" + player.CharacterName.text() + " got SLAUGHTERED by " + monster.Name.text());
}

}  // namespace

MonsterRecord LoadMonster(Context& g, int level) {
  const Text path = g.config.MonsterPath.text() + Text::Bytes(MonsterFileName(level));
  // Gives a record number from 1 to 20; any further records in the file are not reached.
  const int n = g.random(kMonstersPerLevel) + 1;
  std::array<std::uint8_t, MonsterRecord::kSize> bytes{};
  {
    auto file = g.files().OpenRecords(path.view(), MonsterRecord::kSize, Files::Mode::kExisting);
    file->Read(static_cast<std::uint32_t>(n), bytes);
  }
  return DecodeMonster(bytes);
}

int EncounterChance(int level) { return 2 * level + 14; }

// The roll is 1 to 99. Level 1 has a chance of 16, so a monster comes on 16 of the 99 rolls; level
// 10 has 34.
bool MonsterComes(Random& random, int level) { return EncounterChance(level) >= random(99) + 1; }

// Runs before the first attack are handled in this loop. The first 'A' hands over to Fight, which
// has its own prompt for running, so the loop ends after it whatever the outcome.
void MonsterEncounter(Context& g) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  Fighter monster = AsFighter(LoadMonster(g, player.MazeLevel));
  std::uint8_t key = kNoAnswer;
  bool won = false;
  ClearLines(g.term, 16, 20);
  int row = 16;
  MoveCursor(g.term, 1, row);
  do {
    WriteMarkup(g.term, "\v0\vwYou see \v1\vw" + monster.Name.text() + " \v0\vw(\v1\vw" +
                            NumToText(monster.Health) + " hp\v0\vw)  <\v1\vwA\v0\vw>ttack or " +
                            "<\v1\vwR\v0\vw>un [\v1\vwA\v0\vw] : ");
    key = AttackOrRun(g);
    if (key == 'A') {
      WriteRaw(g.term, "ATTACK!");
      NextFightLine(g, row);
      won = Fight(g, monster) == FightEnd::kWon;
    } else {
      WriteRaw(g.term, "RUN!");
      NextFightLine(g, row);
      // A failed run turns the answer back into kNoAnswer and the loop asks again, unless the
      // damage killed him; an escape leaves 'R' and ends it.
      if (!TryToRun(g)) key = kNoAnswer;
      UpdateStatus(g, {.health = true}, player);
      NextFightLine(g, row);
      // Adds an empty line before the next prompt, but not when the page has just turned and row
      // 16 is already blank.
      if (row != 16) NextFightLine(g, row);
    }
  } while (key == kNoAnswer && !Dead(player));

  // Someone who ran, here or inside Fight, matches neither branch: no reward and no news.
  if (key == 'A' && won) {
    PayOut(g, player, monster);
  } else if (Dead(player)) {
    Slaughtered(g, player, monster);
  }
  // Holds the last lines on screen until ENTER, as the text area is cleared next.
  FightEnterPause(g);
  ClearLines(g.term, 16, 23);
  // Moving needs both life and moves left, while the square's description depends on the moves
  // alone, so a dead player with moves left still gets it.
  RefreshLevelScreen(g, {.bar = true,
                         .can_move = player.Alive == 1 && player.MovesLeft > 0,
                         .describe_square = player.MovesLeft > 0});
}

}  // namespace morvek
