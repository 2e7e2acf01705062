// Gatekeepers, level keys, the climb to the next level and winning the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "castle/levelloop.h"
#include "combat/fighter.h"
#include "combat/gate_record.h"
#include "combat/gatekeeper.h"
#include "unit/castle_world_test.h"
#include "view/levelscreen.h"

namespace morvek::testing {
namespace {

// Puts a caller on a gatekeeper's or a key's square and checks what the meeting leaves in his
// record, the database files, the news and on his screen. The fixture writes ten gatekeepers and
// can load a caller into emptied player files; the keys he will press are queued before the
// meeting starts. Two numbers in his record decide the way up: the last gatekeeper beaten and the
// last key found. When both have reached the current level, the meeting turns into a climb, or on
// level 10 into the end of the game.
constexpr int kGateX = 2;  // the gatekeeper square of KnownLevel
constexpr int kGateY = 2;

// A gatekeeper whose name is longer than a character name.
GatekeeperRecord Keeper(int level, std::uint16_t offense, std::uint16_t health) {
  // Defence 0 lets the player's blows land whatever his offense, and three equal phrases make the
  // fight text independent of the draw. The name has 24 characters for level 1 and 25 for level
  // 10, so the file holds it whole, but a fighter keeps 20 of them: Gorbash Keeper of Ga.
  GatekeeperRecord k;
  k.Name = Text::Bytes("Gorbash Keeper of Gate " + std::to_string(level));
  k.Offense = offense;
  k.Defense = 0;
  k.Health = health;
  k.Experience = 300;
  k.Cash = 250;
  k.AttackPhrase1 = Text("crushed");
  k.AttackPhrase2 = Text("crushed");
  k.AttackPhrase3 = Text("crushed");
  return k;
}

// The default gatekeepers have 0 hit points and fall in the first exchange, so a test that wants a
// longer fight writes the file again.
class GatekeeperTest : public WorldTest {
 protected:
  GatekeeperTest() {
    dir_.WriteFile("levels/run.txt", "You flee into the dark.\r\n");
    dir_.WriteFile("ansi/gatek1.ans", "A GATEKEEPER PICTURE\r\n");
    WriteGateFile(0, 0);
  }

  // GATE.DAT with ten gatekeepers of these numbers.
  void WriteGateFile(std::uint16_t offense, std::uint16_t health) {
    // Records follow one another without a header, level 1 first, so level n starts at (n - 1)
    // times the record size.
    std::string file;
    for (int level = 1; level <= kGatekeeperCount; ++level) {
      const auto bytes = EncodeGatekeeper(Keeper(level, offense, health));
      file.append(bytes.begin(), bytes.end());
    }
    dir_.WriteFile("levels/GATE.DAT", file);
  }

  PlayerRecord& P() { return g().caller.CurrentPlayer; }

  // The caller `p`, loaded as the main menu loads him, on the gatekeeper square of level 1:
  // record 1 of players.db, with the first maze block.
  void AtTheGate(PlayerRecord p) {
    // Emptying both files first puts the caller into record 1 even when a loop calls this again;
    // otherwise a later case would be added behind the earlier one and FileRecord(1) would read
    // the wrong caller.
    std::filesystem::resize_file(dir_.path() / "db/players.db", 0);
    std::filesystem::resize_file(dir_.path() / "db/playmaze.db", 0);
    p.MazeX = kGateX;
    p.MazeY = kGateY;
    AddCaller(p);
    RefreshLevelScreen(g(), {.full = true, .bar = true, .can_move = true});
    caller().TakeSent();
    news_ = News();
  }

  std::string News() { return *dir_.ReadFile("db/news.db"); }
  // The news file may only grow between the two readings: a shorter one would make substr throw.
  std::string NewNews() { return News().substr(news_.size()); }

  std::string news_;
};

TEST(GatekeeperFiles, TheLevelPicturesEndInTheLevelsLastDigit) {
  EXPECT_EQ(GatekeeperPictureName(3), "gatek3.ans");
  EXPECT_EQ(GatekeeperPictureName(10), "gatek0.ans");
  EXPECT_EQ(KeyPictureName(1), "key1.ans");
  EXPECT_EQ(KeyPictureName(10), "key0.ans");
}

TEST_F(GatekeeperTest, TheRecordOfTheLevelIsLoadedWithItsWholeNameForTheHeader) {
  // Level 7 gets values of its own among plain neighbours, so reading from the wrong place in the
  // file would show at once.
  GatekeeperRecord k = Keeper(7, 11, 12);
  k.Name = Text("A Gatekeeper Named At Length");  // cut to 25 in the file
  k.Defense = 13;
  k.Cash = -40;
  std::string file;
  for (int level = 1; level <= kGatekeeperCount; ++level) {
    const auto bytes = EncodeGatekeeper(level == 7 ? k : Keeper(level, 1, 1));
    file.append(bytes.begin(), bytes.end());
  }
  dir_.WriteFile("levels/GATE.DAT", file);
  const GatekeeperRecord rec = LoadGatekeeper(g(), 7);
  EXPECT_EQ(rec.Name, Text("A Gatekeeper Named At Len"));
  EXPECT_EQ(rec.Name.size(), 25u);
  const Fighter keeper = AsFighter(rec);
  EXPECT_EQ(keeper.Name, Text("A Gatekeeper Named A"));
  EXPECT_EQ(keeper.Offense, 11);
  EXPECT_EQ(keeper.Defense, 13);
  EXPECT_EQ(keeper.Health, 12);
  EXPECT_EQ(keeper.Experience, 300);
  EXPECT_EQ(keeper.Cash, -40);
  EXPECT_EQ(keeper.AttackPhrases[1], Text("crushed"));

  // Nine records are left, so the tenth lies past the end of the file.
  dir_.WriteFile("levels/GATE.DAT", file.substr(0, 9 * GatekeeperRecord::kSize));
  EXPECT_THROW(LoadGatekeeper(g(), 10), FileError);
}

TEST_F(GatekeeperTest, EnterMeansWait) {
  AtTheGate(Walker());
  Keys({"x", "\r", "\r"});  // an unknown key, Enter at the prompt, the closing pause
  MeetGatekeeper(g());
  // A gatekeeper with 0 hit points would lose to any attack, so a count still at 0 proves that
  // Enter did not strike.
  EXPECT_EQ(P().GatekeepersKilled, 0);
  EXPECT_EQ(P().Health, 21);
  EXPECT_EQ(NewNews(), "");
  const std::string said = Plain(caller().sent());
  EXPECT_NE(said.find("Gorbash Keeper of Gate 1 has 0 hitpoints ...\r\n\r\n"
                      "<A>ttack, <W>ait until later [W] : Wait\r\n"),
            std::string::npos);
  EXPECT_EQ(said.find("You hit"), std::string::npos);
  EXPECT_EQ(caller().input().Pending(), 0u);
}

TEST_F(GatekeeperTest, TheThreeEndsOfTheFight) {
  struct Case {
    const char* what;
    std::uint16_t offense, health;  // the gatekeeper's
    std::int16_t player_health;
    const char* run;
    std::uint8_t killed_after, alive_after;
    std::int32_t cash_after;
    std::uint16_t experience_after;
    const char* news;
  };
  // The sums: 500 + 250 coins make 750, and 64900 + 300 experience stops at 65000. Against 50 hit
  // points the player's offense of 0 does 1 damage, which leaves the gatekeeper standing for the
  // run or for the killing blow.
  const Case cases[] = {
      {"beaten", 0, 0, 21, nullptr, 1, 1, 750, 65000,
       "\r\n\v1\vpARAGORN has defeated the Gorbash Keeper of Ga\r\n"},
      {"run away", 0, 50, 21, "R", 0, 1, 500, 64900,
       "\r\n\v1\vrARAGORN attacked Gorbash Keeper of Ga, then ran like a scared chicken.\r\n"},
      {"killed", 100, 50, 1, nullptr, 0, 0, 500, 64900,
       "\r\n\v1\vcGorbash Keeper of Ga just smoked ARAGORN\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteGateFile(c.offense, c.health);
    PlayerRecord p = Walker();
    p.Offense = 0;
    p.Defense = 0;
    p.Health = c.player_health;
    p.Experience = 64900;
    p.CharacterLevel = 20;  // a run always succeeds
    // With the key already in hand, a climb in the same command would show as level 2.
    p.LastLevelKey = 1;
    AtTheGate(p);
    // The other two fights end in their first exchange, before the question whether to attack or
    // run, so they take no second letter.
    if (c.run != nullptr) {
      Keys({"A", c.run, "\r"});
    } else {
      Keys({"A", "\r"});
    }
    MeetGatekeeper(g());
    EXPECT_EQ(P().GatekeepersKilled, c.killed_after);
    EXPECT_EQ(P().LastLevelKey, 1);
    EXPECT_EQ(P().Alive, c.alive_after);
    EXPECT_EQ(P().Cash, c.cash_after);
    EXPECT_EQ(P().Experience, c.experience_after);
    EXPECT_EQ(P().MazeLevel, 1) << "no climb in the same command";
    EXPECT_EQ(NewNews(), c.news);
    const std::string said = Plain(caller().sent());
    if (c.killed_after == 1) {
      EXPECT_NE(said.find("Searching you find 250 in coin, and earn 300 experience!"),
                std::string::npos);
    }
    const CallerScreen& s = Seen();
    if (c.alive_after == 0) {
      EXPECT_EQ(P().MazeX, kStoreX);
      EXPECT_EQ(P().MazeY, kStoreY);
      EXPECT_NE(said.find("You have been SLAUGHTERED by Gorbash Keeper of Ga ...\r\n"
                          "You will have to start again tomorrow from the General Store"),
                std::string::npos);
      // Square (2, 2) is drawn at column 2 + 31 = 33 and row 2 / 2 = 1, as two maze rows share a
      // screen row. With the player moved to the store, the gate's own colour has to show there.
      EXPECT_EQ(s.Foreground(kGateX + 31, kGateY / 2), 11) << "the gatekeeper's marker";
      EXPECT_EQ(s.Row(16), "<O>ther Stuff, <M>essages, <R>edraw, <Q>uit");
    } else {
      EXPECT_EQ(s.Row(16).rfind("<ARROW-KEYS>", 0), 0u);
    }
    EXPECT_NE(said.find("A GATEKEEPER PICTURE"), std::string::npos);
    EXPECT_FALSE(s.Shows("A GATEKEEPER PICTURE"));
    EXPECT_TRUE(s.Shows("Experience Points")) << "the stats panel is back";
    EXPECT_EQ(caller().input().Pending(), 0u);
  }
}

// The key may come before or after the gatekeeper; the climb needs both.
TEST_F(GatekeeperTest, TheClimbNeedsTheBeatenGatekeeperAndTheKey) {
  struct Case {
    const char* what;
    std::uint8_t killed, key;
    std::vector<std::string> keys;
    const char* shown;
    std::uint8_t level_after;
  };
  // The two numbers are levels, so 1 means done for level 1. With the key alone the gatekeeper
  // still has to be fought, here put off with W; with the gatekeeper alone one Enter closes the
  // hint; with both, the climb waits for no key press.
  const Case cases[] = {
      {"key first", 0, 1, {"W", "\r"}, "Gorbash Keeper of Gate 1 has 0 hitpoints ...", 1},
      {"gatekeeper first",
       1,
       0,
       {"\r"},
       "Let's Head up!\r\nYou must find the key hidden in the maze to ascend ...",
       1},
      {"both", 1, 1, {}, "[LEVEL2] What is thy wish, master :", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerRecord p = Walker();
    p.GatekeepersKilled = c.killed;
    p.LastLevelKey = c.key;
    AtTheGate(p);
    Keys(c.keys);
    MeetGatekeeper(g());
    EXPECT_EQ(P().MazeLevel, c.level_after);
    EXPECT_NE(Plain(caller().sent()).find(c.shown), std::string::npos);
    EXPECT_EQ(caller().input().Pending(), 0u);
    Seen();
  }
}

TEST_F(GatekeeperTest, TheFirstClimbGrowsTheCharacterAndHealsHim) {
  // The growth is drawn at random, so 25 climbs test the ranges more widely: offense 10 grows by 5
  // to 15, and 21 hit points by 10 to 14.
  for (int run = 0; run < 25; ++run) {
    SCOPED_TRACE(run);
    PlayerRecord p = Walker();
    p.Health = 4;
    p.GatekeepersKilled = 1;
    p.LastLevelKey = 1;
    AtTheGate(p);
    g().caller.PlayerMaze.At(12, 12).Content = kSleeper;  // a body dealt with on this visit
    g().caller.PlayerMaze.At(14, 12).Content = kTent;
    const RecordNo copy_no = g().caller.PlayerMazeRecordNo().value();
    MeetGatekeeper(g());

    EXPECT_EQ(P().CharacterLevel, 2);
    EXPECT_GE(P().Offense, 10 + 5);
    EXPECT_LE(P().Offense, 10 + 15);
    EXPECT_GE(P().Defense, 12 + 5);
    EXPECT_LE(P().Defense, 12 + 15);
    EXPECT_GE(P().Wisdom, 8 + 2);
    EXPECT_LE(P().Wisdom, 8 + 6);
    EXPECT_GE(P().MaxHealth, 21 + 10);
    EXPECT_LE(P().MaxHealth, 21 + 14);
    EXPECT_EQ(P().Health, P().MaxHealth);

    EXPECT_EQ(P().MazeLevel, 2);
    EXPECT_EQ(P().MazeX, kStoreX);
    EXPECT_EQ(P().MazeY, kStoreY);
    EXPECT_EQ(g().caller.PlayerMaze.At(kStoreX, kStoreY).Wall, 1) << "the store of level 2 is seen";
    // A player's maze blocks lie in level order, so level 2 is the record right after level 1.
    EXPECT_EQ(g().caller.PlayerMazeRecordNo(), copy_no + 1);
    EXPECT_EQ(g().caller.LevelMaze.Name, ReadLevelMaze(g().db(), 2).Name);

    const PlayerRecord written = FileRecord(1);
    EXPECT_EQ(written.MazeLevel, 2);
    EXPECT_EQ(written.MaxHealth, P().MaxHealth) << "saved after the growth";
    MazeRecord old_copy;
    FindPlayerMaze(g().db(), 1, P().UserName, old_copy);
    EXPECT_EQ(old_copy.At(12, 12).Content, kEmpty) << "the visit's marks are gone";
    EXPECT_EQ(old_copy.At(14, 12).Content, kEmpty);
    const CallerScreen& s = Seen();
    EXPECT_EQ(s.Row(19), "[LEVEL2] What is thy wish, master :");
    EXPECT_EQ(s.At(kStoreX + 31, kStoreY / 2), Ch("▄"));
  }
}

TEST_F(GatekeeperTest, NoGrowthOnALevelClimbedBefore) {
  PlayerRecord p = Walker();
  // Growth depends on the character level: 5 is already past the level he climbs to, so the climb
  // moves him and leaves his strengths alone.
  p.CharacterLevel = 5;  // fell down through a trap
  p.Health = 4;
  p.GatekeepersKilled = 1;
  p.LastLevelKey = 1;
  AtTheGate(p);
  MeetGatekeeper(g());
  EXPECT_EQ(P().MazeLevel, 2);
  EXPECT_EQ(P().CharacterLevel, 5);
  EXPECT_EQ(P().Offense, 10);
  EXPECT_EQ(P().Defense, 12);
  EXPECT_EQ(P().Wisdom, 8);
  EXPECT_EQ(P().MaxHealth, 21);
  EXPECT_EQ(P().Health, 4) << "no healing either";
}

TEST_F(GatekeeperTest, TheKeyIsPickedUpOncePerPlayer) {
  PlayerRecord p = Walker();
  p.MazeX = 20;  // the key square
  AddCaller(p);
  dir_.WriteFile("ansi/key1.ans", "A KEY PICTURE\r\n");
  RefreshLevelScreen(g(), {.full = true, .bar = true, .can_move = true});
  caller().TakeSent();
  Keys({"x", "\r"});
  PickUpKey(g());
  EXPECT_EQ(P().LastLevelKey, 1);
  EXPECT_EQ(g().caller.LevelMaze.At(20, 10).Content, kKey) << "it stays for everybody else";
  const std::string said = Plain(caller().sent());
  EXPECT_NE(said.find("A KEY PICTURE"), std::string::npos);
  EXPECT_NE(said.find("You notice a coloured key with the word YOU NEED THIS on it          \r\n"
                      "after a brief deliberation you pick it up and continue on ...        \r\n"
                      "\r\n"
                      "             ...Press ENTER to move on..."),
            std::string::npos);
  const CallerScreen& s = Seen();
  EXPECT_TRUE(s.Shows("LEVEL KEY"));
  EXPECT_FALSE(s.Shows("Press ENTER to move on"));
  EXPECT_EQ(caller().input().Pending(), 0u);
}

// The winner's visit ends at once; his record and his maze block become free.
TEST_F(GatekeeperTest, BeatingTheLastLevelWinsTheGame) {
  dir_.WriteFile("ansi/winners.ans", "ALL HAIL THE WINNER\r\n");
  PlayerRecord p = Walker();
  p.MazeLevel = 10;
  p.CharacterLevel = 10;
  // Both numbers stand at 10, the last level, so there is nowhere higher to climb and the meeting
  // ends in the win.
  p.GatekeepersKilled = 10;
  p.LastLevelKey = 10;
  AddCaller(p);
  // The walker does not start on a gate, so one is put under his feet in the loaded maze for E to
  // act on. The news is read here because AtTheGate, which does it for other tests, is not called.
  g().caller.LevelMaze.At(P().MazeX, P().MazeY).Content = kGatekeeper;
  news_ = News();
  Keys({"\r", "E", "\r"});  // the news, the square action, the winner's screen
  PlayCastle(g());

  EXPECT_EQ(NewNews(), "\r\n\v1\vbARAGORN HAS DEFEATED THE CASTLE OF MORVEK!!!\r\n");
  EXPECT_EQ(P().CharacterName, Text("BLANK"));
  const PlayerRecord written = FileRecord(1);
  EXPECT_EQ(written.SlotFree, 1);
  EXPECT_EQ(written.UserName, Text("BLANK"));
  const std::string copies = *dir_.ReadFile("db/playmaze.db");
  ASSERT_EQ(copies.size(), 10 * MazeRecord::kSize);
  for (int k = 0; k < 10; ++k) {
    // A name is stored as a length byte and its letters, so 1 + 5 bytes are compared. The literal
    // is split because B is a hex digit and would be read as part of the escape before it.
    EXPECT_EQ(copies.substr(k * MazeRecord::kSize, 6),
              "\x05"
              "BLANK")
        << k + 1;
  }
  EXPECT_NE(ReadLevelMaze(g().db(), 10).At(36, 10).Content, kSleeper) << "no body is laid down";
  EXPECT_NE(Plain(caller().sent()).find("ALL HAIL THE WINNER"), std::string::npos);
  EXPECT_EQ(caller().input().Pending(), 0u) << "the visit has ended";
}

}  // namespace
}  // namespace morvek::testing
