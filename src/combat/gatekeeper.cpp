// Gatekeepers, level keys, the climb to the next level and winning the game.
#include "combat/gatekeeper.h"

#include <array>
#include <cstdint>

#include "combat/fight.h"
#include "combat/fighter.h"
#include "combat/gate_record.h"
#include "db/mazes.h"
#include "db/players.h"
#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "door/screenfile.h"
#include "messages/news.h"
#include "platform/files.h"
#include "play/context.h"
#include "view/levelscreen.h"

namespace morvek {
namespace {

// On this level the gatekeeper's square leads to WinGame instead of another climb.
constexpr int kLastLevel = 10;

// Reads keys until 'A' or 'W'; Enter waits.
std::uint8_t AttackOrWait(Context& g) {
  for (;;) {
    const Key key = GetKey(g.term, true).Upper();
    if (key == Key::kEnter || key == 'W') return 'W';
    if (key == 'A') return 'A';
  }
}

// Redraws after an encounter; a player who has just died gets can_move false.
void BackToTheLevel(Context& g, PlayerRecord& player) {
  RefreshLevelScreen(g, {.bar = true, .can_move = player.Alive == 1, .describe_square = true});
}

void GatekeeperBeaten(Context& g, PlayerRecord& player, const Fighter& keeper, int level) {
  player.Cash = AddCoins(player.Cash, keeper.Cash);
  player.Experience = AddExperience(player.Experience, keeper.Experience);
  // Set to the level rather than counted up, because MeetGatekeeper compares it with the level to
  // decide whether this keeper still has to be fought.
  player.GatekeepersKilled = static_cast<std::uint8_t>(level);
  MoveCursor(g.term, 1, 23);
  WriteSearchFinds(g, keeper.Cash, keeper.Experience);
  AddNews(g, "\v1\vp" + player.CharacterName.text() + " has defeated the " + keeper.Name.text());
}

// Fight has already brought the record's Health to 0; this adds the rest of the death. The order
// matters: the marker needs the square where he fell, so it is drawn before the position is reset
// to the store.
void SmokedByGatekeeper(Context& g, PlayerRecord& player, const Fighter& keeper) {
  MoveCursor(g.term, 1, 22);
  WriteMarkupLine(g.term, "\v1\vyYou have been SLAUGHTERED by " + keeper.Name.text() + " ...");
  WriteMarkup(g.term, "\v1\vyYou will have to start again tomorrow from the General Store");
  // A fatal blow leaves Alive at 1, so it is cleared here.
  player.Alive = 0;
  // Two maze rows share one screen row: MazeX 10 with MazeY 12 or 13 lands on column 41, row 6.
  MoveCursor(g.term, player.MazeX + 31, player.MazeY / 2);
  WriteMarkup(g.term, "\v1\vy▄\v0\vc");  // the gatekeeper's marker where the player stood
  player.MazeX = kStoreX;
  player.MazeY = kStoreY;
  AddNews(g, "\v1\vc" + keeper.Name.text() + " just smoked " + player.CharacterName.text());
}

void FaceGatekeeper(Context& g, PlayerRecord& player, int level) {
  ClearLines(g.term, 16, 19);
  const GatekeeperRecord rec = LoadGatekeeper(g, level);
  // The keeper is built anew from the file at each meeting, so wounds dealt before a run are not
  // kept and he is back at the Health of his record.
  Fighter keeper = AsFighter(rec);
  ShowPanel(g, Text::Bytes(GatekeeperPictureName(level)));
  MoveCursor(g.term, 1, 16);
  // The header gives his whole name; the fight and the news the name cut to 20.
  WriteMarkupLine(g.term, "\v1\vw" + rec.Name.text() + " \v0has \v1\vw" + NumToText(keeper.Health) +
                              " \v0hitpoints ...");
  WriteRawLine(g.term, "");
  WriteMarkup(g.term,
              "\v0\vr<\v1\vwA\v0\vr>\v1\vrttack, \v0\vr<\v1\vwW\v0\vr>\v1\vrait until later "
              "\v0\vr[\v1\vwW\v0\vr] \v1\vr: \vw");
  // Waiting costs nothing and makes no news; it goes straight to the clean-up that all the fight's
  // ends share.
  if (AttackOrWait(g) == 'W') {
    WriteMarkupLine(g.term, "Wait");
  } else {
    // Fight writes to CurrentPlayer, the same record that player refers to, so the cases below
    // already see the hit points left.
    switch (Fight(g, keeper)) {
      case FightEnd::kWon:
        GatekeeperBeaten(g, player, keeper, level);
        break;
      case FightEnd::kRan:
        AddNews(g, "\v1\vr" + player.CharacterName.text() + " attacked " + keeper.Name.text() +
                       ", then ran like a scared chicken.");
        break;
      case FightEnd::kLost:
        SmokedByGatekeeper(g, player, keeper);
        break;
    }
  }
  // The pause has to come before the clearing, or the closing lines would vanish unread.
  FightEnterPause(g);
  ClearLines(g.term, 16, 23);
  // The keeper's picture took the panel's place, so the stats are drawn again, now with any reward
  // included.
  DrawStatsPanel(g);
  BackToTheLevel(g, player);
}

}  // namespace

GatekeeperRecord LoadGatekeeper(Context& g, int level) {
  const Text path = g.config.LevelPath.text() + Text::Bytes(kGateFileName);
  // The inner block ends the file handle's life before the bytes are decoded. Records count from
  // 1, so the level serves directly as the record number.
  std::array<std::uint8_t, GatekeeperRecord::kSize> bytes{};
  {
    auto file = g.files().OpenRecords(path.view(), GatekeeperRecord::kSize, Files::Mode::kExisting);
    file->Read(static_cast<std::uint32_t>(level), bytes);
  }
  return DecodeGatekeeper(bytes);
}

// The checks run in the order of the player's progress. On level 3, GatekeepersKilled 2 means a
// fight; once that is 3, LastLevelKey 2 brings only the hint about the key; with both at 3 he
// climbs. Beating the keeper does not climb by itself: that takes another visit to the square.
void MeetGatekeeper(Context& g) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  const int level = player.MazeLevel;
  if (player.GatekeepersKilled < level) {
    FaceGatekeeper(g, player, level);
  } else if (player.LastLevelKey < level) {
    WriteRawLine(g.term, "Let's Head up!");
    WriteMarkupLine(g.term, "\v1\vyYou must find the key hidden in the maze to ascend ...");
    FightEnterPause(g);
    ClearLines(g.term, 16, 23);
    BackToTheLevel(g, player);
  } else if (level == kLastLevel) {
    WinGame(g);
  } else {
    Ascend(g);
  }
}

void Ascend(Context& g) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  // Kept in a local because ChangeLevel moves the player on to the next level, while the test
  // below still needs the level he left.
  const int from = player.MazeLevel;
  // Saves the level he leaves and puts him on the store square of the next, seen.
  g.caller.ChangeLevel(g.db(), from + 1);
  // CharacterLevel is raised inside, so the growth happens once per level and a repeated climb
  // neither strengthens nor heals. Offense and Defense gain 5 to 15 each, Wisdom 2 to 6 and
  // MaxHealth 10 to 14.
  if (player.CharacterLevel < from + 1) {
    player.CharacterLevel = static_cast<std::uint8_t>(from + 1);
    player.Offense = static_cast<std::uint16_t>(player.Offense + g.random(11) + 5);
    player.Defense = static_cast<std::uint16_t>(player.Defense + g.random(11) + 5);
    player.Wisdom = static_cast<std::uint16_t>(player.Wisdom + g.random(5) + 2);
    player.MaxHealth = static_cast<std::int16_t>(player.MaxHealth + g.random(5) + 10);
    player.Health = player.MaxHealth;
  }
  // Comes after the growth, so that the raised numbers are in the record when the ascent is
  // committed.
  g.caller.CommitAscent(g.db());
  RefreshLevelScreen(
      g, {.full = true, .bar = true, .can_move = player.Alive == 1, .describe_square = true});
}

void WinGame(Context& g) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  ShowScreenAndWait(g.term, g.config.AnsiPath.text() + "winners.ans");
  // The news must be written before DeletePlayer, which leaves "BLANK" in CharacterName.
  AddNews(g, "\v1\vb" + player.CharacterName.text() + " HAS DEFEATED THE CASTLE OF MORVEK!!!");
  ClearScreen(g.term);
  // His record was written when he entered the castle at the latest.
  if (g.caller.PlayerRecordNo()) DeletePlayer(g.db(), player, *g.caller.PlayerRecordNo());
}

void PickUpKey(Context& g) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  // Counts up by one, while MeetGatekeeper compares the result with the level: the key of level 4
  // takes it from 3 to 4. A second call on the same level would count as the next level's key, so
  // the caller has to check first.
  player.LastLevelKey = static_cast<std::uint8_t>(player.LastLevelKey + 1);
  ShowPanel(g, Text::Bytes(KeyPictureName(player.MazeLevel)));
  MoveCursor(g.term, 1, 16);
  ClearLines(g.term, 16, 19);
  WriteMarkupLine(g.term, "\v1\vwYou notice a coloured key with the word YOU NEED THIS on it          ");
  WriteMarkupLine(g.term, "after a brief deliberation you pick it up and continue on ...        ");
  WriteMarkupLine(g.term, "");
  WriteMarkupLine(g.term, "             ...Press ENTER to move on...");
  WaitForEnter(g.term, true);
  // Puts the stats back where the key's picture was shown.
  DrawStatsPanel(g);
  ClearLines(g.term, 16, 19);
}

}  // namespace morvek
