// The main menu: its screen and highlight bar, the game-full limit, and what leaving saves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/mazes.h"
#include "db/players.h"
#include "play/caller_state.h"
#include "session/mainmenu.h"
#include "unit/castle_world_test.h"

namespace morvek::testing {
namespace {

// Run on both kinds of caller terminal: the screens must be the same on each.
class MainMenuTest : public WorldTest, public ::testing::WithParamInterface<CallerTerminal> {
 protected:
  MainMenuTest() : WorldTest(GetParam()) {
    InitPlayerRecord(g(), g().caller.CurrentPlayer);
    seen_.ShowBbsScreen();
  }

  // Writes the caller's character; he stands on (36, 10) of level 1.
  void AddCharacter(const PlayerRecord& p) {
    // The date goes into a copy, so the argument stays as the test built it. The maze block is
    // written under the same UserName as the record, since a character needs both to be played.
    PlayerRecord rec = p;
    rec.LastDatePlayed = DateText(g().term);
    AppendPlayerRecord(g().db(), rec);
    WriteNewMazeBlock(g().db(), rec.UserName);
  }
  // Reads level 1 back from the file, so it shows what was saved and not what the session holds in
  // memory.
  std::uint8_t SavedSquare(int x, int y) { return ReadLevelMaze(g().db(), 1).At(x, y).Content; }
  bool RankingsExist() { return dir_.ReadFile("ansi/ranking.ans").has_value(); }
};

// The bar starts on STORYLINE (row 6) and does not wrap. The 8 finds it at the top and leaves it
// there, four of the five 2s take it down to row 10, and the fifth leaves it on QUIT. With
// wrapping, Enter would give another letter than Q.
TEST_P(MainMenuTest, MenuScreenAndHighlightBar) {
  Keys({"8", "2", "2", "2", "2", "2", "\r"});
  DrawMainMenu(g());
  EXPECT_EQ(MenuSelection(g()), 'Q') << "Enter takes the row the bar stands on";
  const CallerScreen& s = Seen();
  EXPECT_EQ(s.Row(1), Cp("You are not located in the castle ... ┐"));
  EXPECT_EQ(s.Row(2), Cp(" └" + Text::Repeat(Ch("─"), 36) + "┘"));
  EXPECT_EQ(s.Row(4), Cp("     ┌────────────────────────────┐"));
  EXPECT_EQ(s.Row(6),
            Cp("     │          STORYLINE         │          │ Ensure that your num-lock │"));
  EXPECT_EQ(s.Row(10).substr(0, 37), Cp("   > │    QUIT TO CIVILIZATION    │ <"));
  // Background takes the column first, then the row. Checking row 9 as well shows that the bar
  // cleared the row it last left.
  EXPECT_EQ(s.Background(12, 10), 7) << "the highlighted row on grey";
  EXPECT_EQ(s.Background(12, 9), 0);
  EXPECT_EQ(s.Row(12), Cp("     └───────────────────────▲8─▼2┘"));
  EXPECT_EQ(s.Row(19), Cp(" " + Text::Repeat(Ch("─"), 78)));
  EXPECT_EQ(s.Row(20), " Castle of Morvek v1.0 - Quillforge");
  EXPECT_EQ(s.Row(21), " Compiled Janurary 29, 1996");
  EXPECT_EQ(s.Row(22), Cp(" " + Text::Repeat(Ch("─"), 78)));
}

TEST_P(MainMenuTest, SelectionKeys) {
  struct Case {
    std::vector<std::string> keys;
    std::uint8_t choice;
  };
  const Case cases[] = {
      {{"\r"}, 'S'},
      {{"8", "\r"}, 'S'},
      {{"2", "\r"}, 'I'},
      {{"2", "2", "\r"}, 'C'},
      {{"x", "p"}, 'P'},
      {{"i"}, 'I'},
      {{"c"}, 'C'},
      {{"q"}, 'Q'},
      {{std::string(1, '\0')}, '0'},  // a NUL byte from the caller: the menu drawn again
      {{"\033[B", "\033OB", "\r"}, 'C'},  // the caller's cursor keys
      {{"\033[B", "\033[A", "\033[A", "\r"}, 'S'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    Keys(c.keys);
    EXPECT_EQ(MenuSelection(g()), c.choice);
    EXPECT_EQ(caller().input().Pending(), 0u);
  }
  // The end of a sysop chat has the menu drawn again ('0') too.
  keyboard().TypeAfter(1000, std::string("\0\x2E", 2));
  keyboard().TypeAfter(1500, "\033");
  EXPECT_EQ(MenuSelection(g()), '0');
  EXPECT_EQ(caller().input().Pending(), 0u);
  EXPECT_NE(caller().sent().find("Sam Sysop Offline"), std::string::npos) << "the chat was held";
}

TEST_P(MainMenuTest, TheSysopsArrowsMoveTheBar) {
  // On the local keyboard the arrows are extended keys: 0x50 is down and 0x48 is up. Two down and
  // one up take the bar S, I, C and back to I, which Enter then picks.
  keyboard().PressExtended(0x50);
  keyboard().PressExtended(0x50);
  keyboard().PressExtended(0x48);
  keyboard().Type("\r");
  EXPECT_EQ(MenuSelection(g()), 'I');
}

TEST_P(MainMenuTest, StoryInstructionsAndStandingsThenTheRankingsOnLeaving) {
  dir_.WriteFile("ansi/story.ans", "Long ago the keep fell\r\n");
  dir_.WriteFile("ansi/instruct.ans", "Walk with the number pad\r\n");
  AddCharacter(Walker());
  // The menu's rankings show the file as it stands; leaving rebuilds it before it is shown.
  dir_.WriteFile("ansi/ranking.ans", "Standings of yesterday\r\n");
  Keys({"s", "\r", "i", "\r", "c", "\r", "q", "\r", "\r", "\r"});
  MainMenu(g());
  EXPECT_EQ(caller().input().Pending(), 0u);
  const std::string plain = Plain(caller().sent());
  const std::size_t story = plain.find("Long ago the keep fell");
  const std::size_t how = plain.find("Walk with the number pad");
  const std::size_t standings = plain.find("Standings of yesterday");
  const std::size_t leaving = plain.find("Would you like to see the Player Rankings (Y/n) :");
  ASSERT_NE(story, std::string::npos);
  ASSERT_NE(how, std::string::npos);
  ASSERT_NE(standings, std::string::npos);
  ASSERT_NE(leaving, std::string::npos);
  EXPECT_LT(story, how);
  EXPECT_LT(how, standings);
  EXPECT_LT(standings, leaving);
  EXPECT_NE(plain.find("ARAGORN", leaving), std::string::npos) << "Enter says yes: the new table";

  // The new table from the top of the caller's screen, up to the closing screen's clear.
  const std::string sent = caller().sent();
  const std::size_t table = sent.find("Player Rankings", sent.find("(Y/n) :"));
  ASSERT_NE(table, std::string::npos);
  CallerScreen seen(GetParam());
  seen.ShowBbsScreen();
  seen.Feed(sent.substr(0, sent.find("\033[2J", table)));
  EXPECT_EQ(seen.Row(2), std::string(32, ' ') + "Player Rankings") << seen.Grid();
  EXPECT_NE(seen.Row(6).find("ARAGORN"), std::string::npos) << seen.Grid();
  EXPECT_EQ(seen.Row(23).substr(69), "[ENTER]");
}

TEST_P(MainMenuTest, NewCallerQuittingSavesNothing) {
  // After these two lines there is no rankings file, so one found at the end could only have come
  // from MainMenu.
  dir_.WriteFile("ansi/ranking.ans", "");
  std::filesystem::remove(dir_.path() / "ansi/ranking.ans");
  const std::string players = *dir_.ReadFile("db/players.db");
  // One Enter is enough after q: without a character the rankings question is not asked, and the
  // key goes to the closing screen.
  Keys({"q", "\r"});
  MainMenu(g());
  EXPECT_EQ(caller().input().Pending(), 0u);
  EXPECT_EQ(*dir_.ReadFile("db/players.db"), players);
  EXPECT_FALSE(RankingsExist()) << "no rankings rebuilt";
  const std::string plain = Plain(caller().sent());
  EXPECT_EQ(plain.find("Saving character"), std::string::npos);
  EXPECT_NE(plain.find("Now returning to Test BBS"), std::string::npos);
}

TEST_P(MainMenuTest, QuittingWithACharacterLeavesHimAsleep) {
  struct Case {
    const char* what;
    std::uint8_t alive;
    std::uint8_t square;  // what the level maze holds on his square before he comes
    std::uint8_t after;
  };
  const Case cases[] = {
      {"alive on an empty square", 1, ' ', 'P'},
      {"alive on his own body", 1, 'P', 'P'},
      {"alive on a tent cleared at entry", 1, 'T', 'P'},
      {"dead", 0, ' ', ' '},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MazeRecord level = KnownLevel();
    level.At(36, 10).Content = c.square;
    WriteLevelMaze(g().db(), level, RecordNo(1));
    dir_.WriteFile("db/players.db", "");
    InitPlayerRecord(g(), g().caller.CurrentPlayer);
    PlayerRecord p = Walker();
    p.Alive = c.alive;
    AddCharacter(p);
    std::filesystem::remove(dir_.path() / "ansi/ranking.ans");
    Keys({"q", "n", "\r"});
    MainMenu(g());
    EXPECT_EQ(caller().input().Pending(), 0u);
    EXPECT_EQ(SavedSquare(36, 10), c.after);
    EXPECT_TRUE(RankingsExist());
    EXPECT_EQ(FileRecord(1).MazeX, 36);
    const std::string plain = Plain(caller().TakeSent());
    EXPECT_NE(plain.find("Welcome ARAGORN, to your greatest adventure ..."), std::string::npos);
    EXPECT_NE(plain.find("Would you like to see the Player Rankings (Y/n) :"), std::string::npos);
  }
}

TEST_P(MainMenuTest, GameFullOnlyForNewCallers) {
  // Fills the file to the limit with other callers. None bears the login name, so he counts as new
  // and is turned away.
  for (int i = 0; i < kMaxPlayers; ++i) {
    PlayerRecord p = Walker();
    p.UserName = Text("Caller ") + NumToText(i);
    p.CharacterName = Text("HERO ") + NumToText(i);
    AppendPlayerRecord(g().db(), p);
  }
  // One Enter for the notice and one for the closing screen. The missing STORYLINE below shows
  // that the menu was not drawn in between.
  Keys({"\r", "\r"});
  MainMenu(g());
  EXPECT_EQ(caller().input().Pending(), 0u);
  std::string plain = Plain(caller().TakeSent());
  EXPECT_NE(plain.find("Sorry the game is full, please try again later"), std::string::npos);
  EXPECT_EQ(plain.find("STORYLINE"), std::string::npos);
  EXPECT_NE(plain.find("Now returning to"), std::string::npos);

  // One of the fifty calls: he has a character and gets the menu.
  g().term.login.UserName = Text("Caller 7");
  // The loop wrote player records alone, so this caller's maze block is added before he enters.
  WriteNewMazeBlock(g().db(), Text("Caller 7"));
  Keys({"q", "n", "\r"});
  MainMenu(g());
  plain = Plain(caller().TakeSent());
  EXPECT_EQ(plain.find("Sorry the game is full"), std::string::npos);
  EXPECT_NE(plain.find("Welcome HERO 7"), std::string::npos);
}

// While a new caller chooses his profession, another node writes a character: the 50th
// player, or one bearing the name he chose. Checked again at the write, nothing of his is
// written: the game is full for him, or he is sent back to the menu to choose another name.
TEST_P(MainMenuTest, AnotherNodeTakingTheLastSlotOrTheNameMeanwhileWritesNothing) {
  struct Case {
    const char* name;
    const char* other_character;
    std::vector<std::string> keys_after_class;
    const char* shown;
  };
  const Case cases[] = {
      {"the fiftieth record",
       "LAST ONE",
       {"\r", "\r"},
       "Sorry the game is full, please try again later"},
      {"the same name", "MERLIN", {"\r", "q", "\r"}, "MERLIN has already entered ..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.WriteFile("db/players.db", "");
    InitPlayerRecord(g(), g().caller.CurrentPlayer);
    for (int i = 0; i < kMaxPlayers - 1; ++i) {
      PlayerRecord p = Walker();
      p.UserName = Text("Caller ") + NumToText(i);
      p.CharacterName = Text("HERO ") + NumToText(i);
      AppendPlayerRecord(g().db(), p);
    }
    const std::string before = *dir_.ReadFile("db/players.db");
    caller().WhenSent("What profession", [this, &c] {
      PlayerRecord p = Walker();
      p.UserName = Text("Other Node");
      p.CharacterName = Text::Bytes(c.other_character);
      AppendPlayerRecord(g().db(), p);
    });
    std::vector<std::string> keys = {"p", "merlin\r", "\r", "m"};
    keys.insert(keys.end(), c.keys_after_class.begin(), c.keys_after_class.end());
    Keys(keys);
    MainMenu(g());
    EXPECT_EQ(caller().input().Pending(), 0u);
    const std::string after = *dir_.ReadFile("db/players.db");
    ASSERT_EQ(after.size(), before.size() + PlayerRecord::kSize) << "only the other node's";
    EXPECT_EQ(FileRecord(kMaxPlayers).CharacterName.view(), c.other_character);
    const std::string plain = Plain(caller().TakeSent());
    EXPECT_NE(plain.find(c.shown), std::string::npos);
    EXPECT_EQ(plain.find("MERLIN has entered the castle"), std::string::npos);
    EXPECT_NE(plain.find("Now returning to"), std::string::npos);
  }
}

// A BBS name longer than the record's 25 characters is stored cut; the caller must still
// find the character he has just made, now and at his next call.
TEST_P(MainMenuTest, ACallerWithALongNameFindsHisNewCharacter) {
  const Text long_name = Text("Bartholomew Fitzwilliam-Smythe");  // 30 characters
  g().term.login.UserName = long_name;
  InitPlayerRecord(g(), g().caller.CurrentPlayer);
  SeedQuietSteps(g(), 4);
  // Create MERLIN, pass the news, step west off the store, quit there, no rankings.
  Keys({"p", "merlin\r", "\r", "m", "\r", "4", "q", "y", "n", "\r"});
  MainMenu(g());
  EXPECT_EQ(caller().input().Pending(), 0u);
  ASSERT_EQ(dir_.ReadFile("db/players.db")->size(), PlayerRecord::kSize) << "one record only";
  const PlayerRecord saved = FileRecord(1);
  EXPECT_EQ(saved.UserName.view(), long_name.view().substr(0, 25));
  EXPECT_EQ(saved.CharacterName.view(), "MERLIN");
  EXPECT_EQ(saved.MazeX, 36);
  EXPECT_EQ(SavedSquare(36, 10), kSleeper);

  // The next call finds him by the same long name.
  InitPlayerRecord(g(), g().caller.CurrentPlayer);
  g().caller.LoadCallerMazes(g().db(), g().term.login);
  EXPECT_EQ(g().caller.CurrentPlayer.CharacterName.view(), "MERLIN");
  EXPECT_EQ(g().caller.PlayerRecordNo(), RecordNo(1));
  EXPECT_EQ(g().caller.PlayerMazeRecordNo(), RecordNo(1));
}

TEST_P(MainMenuTest, PlayWithoutACharacterBackedOutReturnsToTheMenu) {
  const std::string players = *dir_.ReadFile("db/players.db");
  // The n turns the new character down. The s after it works only if he is back at the menu, and
  // as no story.ans was written, the message about the missing file proves that the key arrived
  // there.
  Keys({"p", "bilbo\r", "n", "\r", "s", "\r", "q", "\r"});
  MainMenu(g());
  EXPECT_EQ(caller().input().Pending(), 0u);
  EXPECT_EQ(*dir_.ReadFile("db/players.db"), players);
  const std::string plain = Plain(caller().sent());
  EXPECT_NE(plain.find("story.ans is missing, please report to SYSOP!"), std::string::npos);
}

// The same caller on another node is making his character, or has made it since this
// node looked him up and plays it now: P tells him so before any name or class is asked.
TEST_P(MainMenuTest, ACharacterTakenOnAnotherNodeIsToldBeforeCreation) {
  struct Case {
    const char* what;
    const char* told;
  };
  const Case cases[] = {
      {"being made there", "Your character is being made on another node right now"},
      {"made and played there", "Your character is in the castle on another node right now"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.WriteFile("db/players.db", "");
    InitPlayerRecord(g(), g().caller.CurrentPlayer);
    std::unique_ptr<ByteLock> other_node;
    if (c.told == cases[0].told) {
      other_node = TryLockNewCharacter(g().db(), g().term.login.UserName);
    } else {
      caller().WhenSent("You are not located in the castle ...", [&] {
        AddCharacter(Walker());
        other_node = TryPlayCharacter(g().db(), RecordNo(1));
      });
    }
    ASSERT_TRUE(other_node != nullptr || c.told != cases[0].told);
    const std::string players_before = *dir_.ReadFile("db/players.db");
    Keys({"p", "\r", "q", "\r"});
    MainMenu(g());
    ASSERT_NE(other_node, nullptr);
    EXPECT_EQ(caller().input().Pending(), 0u);
    const std::string plain = Plain(caller().TakeSent());
    EXPECT_NE(plain.find(c.told), std::string::npos) << plain;
    EXPECT_EQ(plain.find("Character Name"), std::string::npos);
    EXPECT_EQ(plain.find("Saving character"), std::string::npos);
    if (c.told == cases[0].told) {
      EXPECT_EQ(*dir_.ReadFile("db/players.db"), players_before);
    }
    other_node.reset();
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, MainMenuTest, ::testing::ValuesIn(kCallerTerminals),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace morvek::testing
