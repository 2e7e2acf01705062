// A new character: the name rules, the confirmation, the class bar, the record, the news
// line and the maze block.
#include <gtest/gtest.h>

#include <string>

#include "creation/newchar.h"
#include "db/maze_file.h"
#include "db/mazes.h"
#include "db/players.h"
#include "play/caller_state.h"
#include "unit/castle_world_test.h"

namespace morvek::testing {
namespace {

// Run on both kinds of caller terminal: the screens must be the same on each.
class NewCharacterTest : public WorldTest, public ::testing::WithParamInterface<CallerTerminal> {
 protected:
  NewCharacterTest() : WorldTest(GetParam()) {
    seen_.ShowBbsScreen();
    // Record 1 in use, record 2 free, record 3 in use; maze blocks 1-10 and 21-30 taken,
    // 11-20 free.
    PlayerRecord frodo = Walker();
    frodo.UserName = Text("Bob Baggins");
    frodo.CharacterName = Text("FRODO");
    AppendPlayerRecord(g().db(), frodo);
    PlayerRecord freed = frodo;
    freed.SlotFree = 1;
    freed.CharacterName = Text("GONE");
    AppendPlayerRecord(g().db(), freed);
    PlayerRecord gandalf = Walker();
    gandalf.UserName = Text("GANDALF");
    gandalf.CharacterName = Text("MITHRANDIR");
    AppendPlayerRecord(g().db(), gandalf);
    WriteNewMazeBlock(g().db(), frodo.UserName);
    MazeRecord blank;
    ClearPlayerMaze(blank);
    MazeRecord taken = blank;
    taken.Name = gandalf.UserName.text();
    const auto mazes = OpenPlayerMazeFile(g().db());
    for (int i = 0; i < kMazeBlockSize; ++i) AppendMazeTo(*mazes, blank);
    for (int i = 0; i < kMazeBlockSize; ++i) AppendMazeTo(*mazes, taken);
    g().config.CastleName = Text("ZORK");
    g().caller.LoadCallerMazes(g().db(), g().term.login);  // no character: the blank record
    caller().TakeSent();
  }

  // The caller's screen just before the last clear of the screen.
  CallerScreen& SeenBeforeLastClear() {
    // This takes the sent bytes away, so a test that also wants the raw text must copy it first.
    // With no clear in the output rfind gives npos and the whole text is fed.
    const std::string sent = caller().TakeSent();
    seen_.Feed(sent.substr(0, sent.rfind("\033[2J")));
    return seen_;
  }

  std::string News() { return *dir_.ReadFile("db/news.db"); }
  std::size_t FileSize(const char* name) { return dir_.ReadFile(name)->size(); }
};

TEST_P(NewCharacterTest, RefusedNamesThenAMagicianInTheFreeSlotAndBlock) {
  const std::string news_before = News();
  Keys({"ab\r", "   \r", "frodo\r", "gandalf\r", "zork\r", "blank\r", "ab \r", "\r", "6", "6", "4",
        "M"});
  ASSERT_TRUE(CreateCharacter(g()));

  const std::string sent = caller().sent();
  const std::string plain = Plain(sent);
  const std::string longer = "Please enter something a little longer.";
  const std::size_t first_longer = plain.find(longer);
  ASSERT_NE(first_longer, std::string::npos);
  EXPECT_NE(plain.find(longer, first_longer + 1), std::string::npos) << "three blanks";
  EXPECT_NE(plain.find("BLANK has already entered ..."), std::string::npos) << "reserved";
  EXPECT_NE(plain.find("FRODO has already entered ..."), std::string::npos);
  EXPECT_NE(plain.find("GANDALF has already entered ..."), std::string::npos) << "a BBS name";
  EXPECT_NE(plain.find("ZORK has already entered ..."), std::string::npos);

  const CallerScreen& s = SeenBeforeLastClear();
  EXPECT_EQ(s.Row(1), Cp(" ▼" + Text::Repeat(Ch("─"), 76) + "▼"));
  EXPECT_EQ(s.Row(2),
            " So you have decided to enter and attempt the challenge ... Who shall we tell");
  EXPECT_EQ(s.Row(3), " thy masters is entering?");
  EXPECT_EQ(s.Row(5), Cp("    Character Name [ AB ················· ]"));
  EXPECT_EQ(s.Row(7).rfind(" AB, is that you who enters?  (Y/n) : Aye!  Tis' me...", 0), 0u)
      << s.Row(7);
  EXPECT_EQ(s.Row(12), "                  [ WARRIOR ]    [ THIEF ]    [ MAGICIAN ]");
  EXPECT_EQ(s.Background(36, 12), 7) << "the thief was highlighted last";
  EXPECT_EQ(s.Background(21, 12), 0);
  EXPECT_EQ(s.Row(15).substr(10, 57), " As a shifty Thief you can avoid attacks with your quick ");
  EXPECT_EQ(s.Row(14), Cp("         ┌" + Text::Repeat(Ch("─"), 57) + "┐"));
  EXPECT_EQ(s.Row(19), Cp(" ▲" + Text::Repeat(Ch("─"), 76) + "▲"));

  EXPECT_EQ(g().caller.PlayerRecordNo(), RecordNo(2));
  const PlayerRecord rec = FileRecord(2);
  EXPECT_EQ(rec.SlotFree, 0);
  EXPECT_EQ(rec.UserName, Text("Jo Tester"));
  EXPECT_EQ(rec.CharacterName, Text("AB"));
  EXPECT_EQ(rec.CharacterClass, 'M');
  EXPECT_EQ(rec.Offense, 10);
  EXPECT_EQ(rec.Defense, 12);
  EXPECT_EQ(rec.Wisdom, 8);
  EXPECT_EQ(rec.Health, 21);
  EXPECT_EQ(rec.MaxHealth, 21);
  EXPECT_EQ(rec.FindPercent, 9);
  EXPECT_EQ(rec.Experience, 1);
  EXPECT_EQ(rec.Cash, 500);
  EXPECT_EQ(rec.MovesLeft, 300);
  EXPECT_EQ(rec.MazeX, kStoreX);
  EXPECT_EQ(rec.MazeY, kStoreY);
  EXPECT_EQ(FileSize("db/players.db"), 3 * PlayerRecord::kSize);

  EXPECT_EQ(News(), news_before + "\r\n" + Cp("\v1\vwAB has entered the castle!") + "\r\n");

  EXPECT_EQ(g().caller.PlayerMazeRecordNo(), RecordNo(11));
  MazeRecord block;
  EXPECT_EQ(FindPlayerMaze(g().db(), 1, Text("Jo Tester"), block), RecordNo(11));
  EXPECT_EQ(FindPlayerMaze(g().db(), 10, Text("Jo Tester"), block), RecordNo(20));
  EXPECT_EQ(block.At(5, 5).Wall, 0);
  EXPECT_EQ(FileSize("db/playmaze.db"), 30 * MazeRecord::kSize);
}

// A caller linked from another BBS types his name after his BBS's tag, which the field
// shows and the character's name keeps, so that the rankings and the news show his board;
// the tag takes its room in the field's 20 characters.
TEST_P(NewCharacterTest, ALinkedCallersCharacterCarriesHisBbsTag) {
  g().term.login.LinkedTag = Text("TST");
  g().term.login.UserName = Text("TST:Robin Hood");
  InitPlayerRecord(g(), g().caller.CurrentPlayer);
  const std::string news_before = News();
  Keys({"ab\r", "robin of sherwood!\r", "\r", "W"});
  ASSERT_TRUE(CreateCharacter(g()));
  EXPECT_NE(Plain(caller().sent()).find("Please enter something a little longer."),
            std::string::npos);
  const CallerScreen& s = SeenBeforeLastClear();
  EXPECT_EQ(s.Row(5), Cp("    Character Name [ TST:ROBIN OF SHERWOO ]"));
  EXPECT_EQ(s.Row(7).rfind(" TST:ROBIN OF SHERWOO, is that you who enters?", 0), 0u) << s.Row(7);
  const PlayerRecord rec = FileRecord(2);
  EXPECT_EQ(rec.UserName, Text("TST:Robin Hood"));
  EXPECT_EQ(rec.CharacterName, Text("TST:ROBIN OF SHERWOO"));
  EXPECT_EQ(News(), news_before + "\r\n" +
                        Cp("\v1\vwTST:ROBIN OF SHERWOO has entered the castle!") + "\r\n");
}

TEST_P(NewCharacterTest, BackingOutWritesNothing) {
  const std::string players = *dir_.ReadFile("db/players.db");
  const std::string news = News();
  const std::string mazes = *dir_.ReadFile("db/playmaze.db");
  Keys({"bilbo\r", "x", "n", "x", "\r"});
  EXPECT_FALSE(CreateCharacter(g()));
  EXPECT_EQ(caller().input().Pending(), 0u);
  EXPECT_NE(
      Plain(caller().sent()).find("Naw, I shall chicken out ...\r\n\r\nPress ENTER to return"),
      std::string::npos);
  EXPECT_EQ(g().caller.CurrentPlayer.CharacterName, Text("BLANK"));
  EXPECT_EQ(*dir_.ReadFile("db/players.db"), players);
  EXPECT_EQ(News(), news);
  EXPECT_EQ(*dir_.ReadFile("db/playmaze.db"), mazes);
}

TEST_P(NewCharacterTest, ClassBarKeys) {
  struct Case {
    std::vector<std::string> keys;
    std::uint8_t letter;
  };
  // The bar starts on the warrior and stops at either end, so three steps right still give the
  // magician. A class letter picks at once without ENTER, wherever the bar stands, and other keys
  // are ignored.
  const Case cases[] = {
      {{"\r"}, 'W'},
      {{"4", "\r"}, 'W'},  // no wrap to the magician
      {{"6", "6", "6", "\r"}, 'M'},
      {{"6", "x", "\r"}, 'T'},
      {{"t"}, 'T'},
      {{"6", "6", "w"}, 'W'},
      // The caller's cursor keys are the same 4 and 6.
      {{"\033[C", "\r"}, 'T'},
      {{"\033OC", "\033OC", "\033[D", "\r"}, 'T'},
      {{"\033[D", "\033[A", "\033[B", "\r"}, 'W'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.size());
    Keys(c.keys);
    EXPECT_EQ(ChooseClass(g()), c.letter);
    // The cases share one game, so a byte left over from a cursor sequence would be read as the
    // first key of the next case.
    EXPECT_EQ(caller().input().Pending(), 0u);
  }
}

// The sysop's arrows on the local keyboard move the bar as the caller's do; Right does not
// pick the magician (its scan code is the letter M).
TEST_P(NewCharacterTest, ClassBarTakesTheSysopsArrows) {
  // Right, right, left ends on the thief. Were 4Dh read as a letter, the first press would already
  // return the magician and leave the other keys waiting.
  for (const std::uint8_t scan : {0x4D, 0x4D, 0x4B}) keyboard().PressExtended(scan);
  keyboard().Type("\r");
  EXPECT_EQ(ChooseClass(g()), 'T');
  keyboard().PressExtended(0x4D);
  keyboard().PressExtended(0x48);  // up and down mean nothing here
  keyboard().PressExtended(0x50);
  keyboard().Type("\r");
  EXPECT_EQ(ChooseClass(g()), 'T');
}

INSTANTIATE_TEST_SUITE_P(Terminals, NewCharacterTest, ::testing::ValuesIn(kCallerTerminals),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace morvek::testing
