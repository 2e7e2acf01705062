// The main menu: the caller's look-up, the menu with its highlight bar, the game-full
// limit, and on leaving the save, the rankings and the closing screen.
#include "session/mainmenu.h"

#include <array>

#include "castle/levelloop.h"
#include "creation/newchar.h"
#include "db/blank_name.h"
#include "db/mazes.h"
#include "db/players.h"
#include "door/input.h"
#include "door/markup.h"
#include "door/screenfile.h"
#include "messages/rankings.h"
#include "session/game.h"
#include "session/title.h"

namespace morvek {
namespace {

constexpr int kFirstRow = 6;
constexpr int kLastRow = 10;

struct MenuRow {
  std::uint8_t letter;
  Text highlighted;
  Text plain;
};

const std::array<MenuRow, 5>& MenuRows() {
  // clang-format off
  static const std::array<MenuRow, 5> rows = {{
      {'S', "\v1\vw> \v0\vr│\vW\vx          S\vbTORYLINE         \v1\vX\vr│ \vw<",
       "\v1\vw  \v0\vr│\v1\vw          S\vcTORYLINE\vr         │  "},
      {'I', "\v1\vw> \v0\vr│\vW\vx        I\vbNSTRUCTIONS        \v1\vX\vr│ \vw<",
       "\v1\vw  \v0\vr│\v1\vw        I\vcNSTRUCTIONS\vr        │  "},
      {'C', "\v1\vw> \v0\vr│\vW\vx     C\vbURRENT GAME STATS     \v1\vX\vr│ \vw<",
       "\v1\vw  \v0\vr│\v1\vw     C\vcURRENT GAME STATS\vr     │  "},
      {'P', "\v1\vw> \v0\vr│\vW\vx      P\vbLAY CASTLE GAME      \v1\vX\vr│ \vw<",
       "\v1\vw  \v0\vr│\v1\vw      P\vcLAY CASTLE GAME\vr      │  "},
      {'Q', "\v1\vw> \v0\vr│\vW\vx    Q\vbUIT TO CIVILIZATION    \v1\vX\vr│ \vw<",
       "\v1\vw  \v0\vr│\v1\vw    Q\vcUIT TO CIVILIZATION\vr    │  "},
  }};
  // clang-format on
  return rows;
}

const MenuRow& RowAt(int row) { return MenuRows()[row - kFirstRow]; }

void Highlight(Game& g, int row) {
  MoveCursor(g.term, 4, row);
  WriteMarkup(g.term, RowAt(row).highlighted);
}

void Unhighlight(Game& g, int row) {
  MoveCursor(g.term, 4, row);
  WriteMarkup(g.term, RowAt(row).plain);
}

Text Rule(int n) { return Text::Repeat(Text("─")[0], n); }

bool HasCharacter(const Game& g) { return !IsBlankName(g.caller.CurrentPlayer.CharacterName); }

void ShowRankings(Game& g) {
  ShowTextFile(g.term, g.config.AnsiPath.text() + "ranking.ans", 23);
  MoveCursor(g.term, 70, 23);
  WriteMarkup(g.term, "\v0\vb[\v1\vcENTER\v0\vb]");
  WaitForEnter(g.term, false);
  MoveCursor(g.term, 70, 23);
}

void GameFull(Game& g) {
  WriteMarkup(g.term, "\v1\vX\vc");
  ClearScreen(g.term);
  WriteMarkupLine(g.term, "\vp■ \vwSorry the game is full, please try again later \vp■");
  WriteRawLine(g.term, "");
  WriteMarkup(g.term, "\v0\vb[\v1\vcENTER\v0\vb]");
  WaitForEnter(g.term, false);
}

// One character is played (and made) on one node at a time: `headline` says which.
void OnAnotherNode(Game& g, const Text& headline) {
  WriteMarkup(g.term, "\v1\vX\vc");
  ClearScreen(g.term);
  WriteMarkupLine(g.term, "\vp■ \vw" + headline + " \vp■");
  WriteRawLine(g.term, "");
  WriteMarkupLine(g.term, "\v1\vwOnly one node at a time can play him: end that call, then try again.");
  WriteRawLine(g.term, "");
  WriteMarkup(g.term, "\v0\vb[\v1\vcENTER\v0\vb]");
  WaitForEnter(g.term, false);
}

void InUseElsewhere(Game& g) {
  OnAnotherNode(g, "Your character is in the castle on another node right now");
}

void MadeElsewhere(Game& g) {
  OnAnotherNode(g, "Your character is being made on another node right now");
}

// The caller's slot went to someone else while he was away from it (deleted for not being
// played, and the slot taken by a new character): nothing of his was written over it.
void CharacterGone(Game& g) {
  WriteMarkup(g.term, "\v1\vX\vc");
  ClearScreen(g.term);
  WriteMarkupLine(g.term, "\vp■ \vwYour character is no longer in the castle \vp■");
  WriteRawLine(g.term, "");
  WriteMarkupLine(g.term, "\v1\vwHe was deleted for staying away too long, and his place has gone to");
  WriteMarkupLine(g.term, "\v1\vwanother player.  Choose P from the menu to make a new character.");
  WriteRawLine(g.term, "");
  WriteMarkup(g.term, "\v0\vb[\v1\vcENTER\v0\vb]");
  WaitForEnter(g.term, false);
}

// The caller goes on without a character, as one who has never had one.
void ForgetCharacter(Game& g) {
  g.caller.ForgetCharacter();
  InitPlayerRecord(g, g.caller.CurrentPlayer);
}

// Pressing P with a character: he must be this node's to play, and still there.
bool ReadyToPlay(Game& g) {
  // That call may have ended meanwhile.
  if (g.caller.character_elsewhere()) g.caller.LoadCallerMazes(g.db(), g.term.login);
  if (!HasCharacter(g)) return true;  // deleted meanwhile: P makes a new one
  if (g.caller.character_elsewhere()) {
    InUseElsewhere(g);
    return false;
  }
  if (!g.caller.CallerSlotStillHis(g.db())) {
    CharacterGone(g);
    ForgetCharacter(g);
    return false;
  }
  return true;
}

// The character lies down on his square, his state is saved and the rankings rebuilt.
void SaveAndRank(Game& g) {
  ClearScreen(g.term);
  WriteMarkupLine(g.term, "\v1\vp■\vwSaving character & maze information ...");
  if (!g.caller.CommitLeaving(g.db())) {
    CharacterGone(g);
    ForgetCharacter(g);
    return;
  }
  WriteMarkupLine(g.term, "\v1\vp■\vwRegenerating Statistics ...");
  BuildRankings(g);
  WriteRawLine(g.term, "");
  WriteMarkup(g.term, "Would you like to see the Player Rankings (Y/n) :");
  if (AskYes(g.term, true)) ShowRankings(g);
}

}  // namespace

void DrawMainMenu(Game& g) {
  ClearScreen(g.term);
  Text greeting = HasCharacter(g) ? "\v1\vwWelcome " + g.caller.CurrentPlayer.CharacterName.text() +
                                        ", to your greatest adventure ..."
                                  : Text("\v1\vwYou are not located in the castle ...");
  greeting.Cut(80);
  const int k = static_cast<int>(greeting.size()) - 4;
  WriteMarkupLine(g.term, greeting + " \v0\vb┐");
  WriteMarkup(g.term, " \v0\vb└");
  WriteRaw(g.term, Rule(k - 1));
  WriteRawLine(g.term, "┘");
  WriteRawLine(g.term, "");

  // clang-format off
  const std::array<Text, 9> box = {
      "     \v0\vr┌\v1\vr────────────────────────────┐",
      "     \v0\vr│                            \v1\vr│          \v0\vp┌\v1\vp───────────────────────────┐",
      "     \v0\vr│\v1\vw          S\vcTORYLINE         \vr│          \v0\vp│\v1\vw Ensure that your num-lock \vp│",
      "     \v0\vr│\v1\vw        I\vcNSTRUCTIONS        \vr│          \v0\vp│\v1\vw is on.  Use ARROW KEYS to \vp│",
      "     \v0\vr│\v1\vw     C\vcURRENT GAME STATS     \vr│          \v0\vp│\v1\vw to move & ENTER to select \vp│",
      "     \v0\vr│\v1\vw      P\vcLAY CASTLE GAME      \vr│          \v0\vp│\v1\vw OR press appropriate KEY  \vp│",
      "     \v0\vr│\v1\vw    Q\vcUIT TO CIVILIZATION    \vr│          \v0\vp└───────────────────────────\v1\vp┘",
      "     \v0\vr│                            \v1\vr│",
      "     \v0\vr└───────────────────────\v1\vb▲\vw8\vr─\vb▼\vw2\vr┘",
  };
  // clang-format on
  for (const Text& line : box) WriteMarkupLine(g.term, line);

  MoveCursor(g.term, 1, 19);
  WriteMarkup(g.term, "\v1\vy ");
  WriteRaw(g.term, Rule(78));
  WriteRawLine(g.term, "");
  WriteMarkupLine(g.term, "\v1\vg Castle of Morvek v1.0 \v0\vb- \v1\vwQuillforge");
  WriteMarkupLine(g.term, "\v1\vc Compiled Janurary 29, 1996");
  WriteMarkup(g.term, "\v1\vy ");
  WriteRaw(g.term, Rule(78));
}

std::uint8_t MenuSelection(Game& g) {
  int row = kFirstRow;
  Highlight(g, row);
  for (;;) {
    const Key key = GetKey(g.term, true).Upper();
    if (key == '8' || key == Key::kUp) {
      if (row != kFirstRow) {
        Unhighlight(g, row);
        Highlight(g, --row);
      }
    } else if (key == '2' || key == Key::kDown) {
      if (row != kLastRow) {
        Unhighlight(g, row);
        Highlight(g, ++row);
      }
    } else if (key == Key::kEnter) {
      return RowAt(row).letter;
    } else if (key == 'S' || key == 'I' || key == 'C' || key == 'P' || key == 'Q') {
      return *key.byte();
    } else if (key.Redraws()) {
      return '0';
    }
  }
}

void MainMenu(Game& g) {
  ClearScreen(g.term);
  WriteMarkup(g.term, "\v1\vp■ \v1\vwDatabase Stuff ...");
  g.caller.LoadCallerMazes(g.db(), g.term.login);
  for (int i = 0; i < 20; ++i) WriteRaw(g.term, "\b \b");

  if (!HasCharacter(g) && g.caller.ActivePlayerCount >= kMaxPlayers) {
    GameFull(g);
    ClosingScreen(g);
    return;
  }
  if (HasCharacter(g) && g.caller.character_elsewhere()) InUseElsewhere(g);
  for (;;) {
    std::uint8_t choice = 0;
    while (choice != 'P' && choice != 'Q') {
      DrawMainMenu(g);
      choice = MenuSelection(g);
      if (choice == 'S') {
        ShowScreenAndWait(g.term, g.config.AnsiPath.text() + "story.ans");
      } else if (choice == 'I') {
        ShowScreenAndWait(g.term, g.config.AnsiPath.text() + "instruct.ans");
      } else if (choice == 'C') {
        ShowRankings(g);
      } else if (choice == 'P' && HasCharacter(g)) {
        if (!ReadyToPlay(g)) choice = 0;
      }
      if (choice == 'P' && !HasCharacter(g)) {
        // Held from before the name is asked until the character is this node's: the same
        // caller on another node learns at once that his character is taken.
        const std::unique_ptr<ByteLock> making = TryLockNewCharacter(g.db(), g.term.login.UserName);
        if (making == nullptr) {
          MadeElsewhere(g);
          choice = 0;
          continue;
        }
        // Made on another node since he was looked up?
        g.caller.LoadCallerMazes(g.db(), g.term.login);
        if (!HasCharacter(g) && g.caller.ActivePlayerCount >= kMaxPlayers) {
          GameFull(g);
          ClosingScreen(g);
          return;
        }
        if (HasCharacter(g)) {
          if (g.caller.character_elsewhere()) {
            InUseElsewhere(g);
            choice = 0;
          }
        } else if (CreateCharacter(g)) {
          g.caller.LoadCallerMazes(g.db(), g.term.login);
          if (!HasCharacter(g)) {
            GameFull(g);
            ClosingScreen(g);
            return;
          }
          if (g.caller.character_elsewhere()) {  // made at the same moment on another node
            InUseElsewhere(g);
            choice = 0;
          }
        } else {
          choice = 0;
        }
      }
    }
    if (choice == 'P') PlayCastle(g);
    if (!g.caller.character_gone()) break;
    // A save in the castle found his slot taken: back to the menu without a character.
    CharacterGone(g);
    ForgetCharacter(g);
  }
  if (HasCharacter(g) && !g.caller.character_elsewhere()) SaveAndRank(g);
  ClosingScreen(g);
}

}  // namespace morvek
