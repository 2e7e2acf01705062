// Wandering monsters: the monster files, and the encounter with its rewards, death and
// running away.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "castle/levelloop.h"
#include "combat/fighter.h"
#include "combat/monster_record.h"
#include "combat/monsters.h"
#include "platform/files.h"
#include "unit/castle_world_test.h"
#include "view/levelscreen.h"

namespace morvek::testing {
namespace {

// Sends a caller into encounters with monsters from files the tests write themselves, and checks
// his record, the news and the screen afterwards. Records are packed into a level's file, which
// the game reads back, draws one from and turns into a fighter. Since that draw is random, the
// encounter tests fill the whole file with copies of one monster. Key presses are queued before an
// encounter starts: the answers to attack or run, then Enter for the closing pause. The last test
// reaches the encounter through a step instead of a direct call.
MonsterRecord Monster(const char* name, std::uint16_t offense, std::uint16_t defense,
                      std::uint16_t health) {
  MonsterRecord m;
  m.Name = Text::Bytes(name);
  m.Offense = offense;
  m.Defense = defense;
  m.Health = health;
  m.AttackPhrase1 = Text("bitten");
  m.AttackPhrase2 = Text("clawed");
  m.AttackPhrase3 = Text("gored");
  return m;
}

std::string MonsterFile(const std::vector<MonsterRecord>& monsters) {
  std::string bytes;
  for (const MonsterRecord& m : monsters) {
    const auto rec = EncodeMonster(m);
    bytes.append(rec.begin(), rec.end());
  }
  return bytes;
}

// Twenty copies of one monster.
std::string MonsterFile(const MonsterRecord& m) {
  return MonsterFile(std::vector<MonsterRecord>(kMonstersPerLevel, m));
}

class MonsterTest : public WorldTest {
 protected:
  MonsterTest() { dir_.WriteFile("levels/run.txt", "You flee into the dark.\r\n"); }

  PlayerRecord& P() { return g().caller.CurrentPlayer; }

  // The caller `p` on the level screen of level 1, where `m` is every monster.
  void Meet(const PlayerRecord& p, const MonsterRecord& m) {
    // This is the level 1 file whatever level p stands on; a test on another level has to write
    // that level's file as well.
    dir_.WriteFile("monster/LEVEL1.DAT", MonsterFile(m));
    P() = p;
    g().caller.LevelMaze = KnownLevel();
    ClearPlayerMaze(g().caller.PlayerMaze);
    RefreshLevelScreen(g(), {.full = true, .bar = true, .can_move = true});
    Seen();
  }
  std::string News() { return *dir_.ReadFile("db/news.db"); }
};

TEST_F(MonsterTest, EachLevelReadsItsOwnFileAndTheRecordIsCopied) {
  struct Case {
    int level;
    const char* file;
  };
  // The file carries the last digit of the level, which makes 10 read LEVEL0.DAT. Each monster is
  // named after its file, and all three are written before the first is read, so a wrong choice
  // shows in the name.
  const Case cases[] = {{1, "LEVEL1.DAT"}, {9, "LEVEL9.DAT"}, {10, "LEVEL0.DAT"}};
  for (const Case& c : cases) {
    dir_.WriteFile(std::string("monster/") + c.file, MonsterFile(Monster(c.file, 1, 2, 3)));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(LoadMonster(g(), c.level).Name.text(), Text::Bytes(c.file));
  }

  MonsterRecord m = Monster("Soggy Skeleton", 10, 17, 31);
  m.Experience = 40;
  m.Cash = -12;
  m.WeaponStrength = 6;
  m.ArmourStrength = 7;
  dir_.WriteFile("monster/LEVEL3.DAT", MonsterFile(m));
  const Fighter opponent = AsFighter(LoadMonster(g(), 3));
  EXPECT_EQ(opponent.Name.text(), Text("Soggy Skeleton"));
  EXPECT_EQ(opponent.Offense, 10);
  EXPECT_EQ(opponent.Defense, 17);
  EXPECT_EQ(opponent.Health, 31);
  EXPECT_EQ(opponent.Experience, 40);
  EXPECT_EQ(opponent.Cash, -12);
  EXPECT_EQ(opponent.WeaponStrength, 6);
  EXPECT_EQ(opponent.ArmourStrength, 7);
  EXPECT_EQ(opponent.AttackPhrases[2].text(), Text("gored"));

  EXPECT_EQ(EncounterChance(1), 16);
  EXPECT_EQ(EncounterChance(10), 34);
}

TEST_F(MonsterTest, OnlyTheFirstTwentyRecordsAreDrawn) {
  std::vector<MonsterRecord> monsters;
  // A record 21 is put behind the twenty that count. With 500 draws the odds of missing one of the
  // twenty are tiny, so 20 names without M21 show both that each can come and that the draw stops
  // there.
  for (int i = 1; i <= 21; ++i)
    monsters.push_back(Monster(("M" + std::to_string(i)).c_str(), 1, 1, 1));
  dir_.WriteFile("monster/LEVEL2.DAT", MonsterFile(monsters));
  std::set<std::string> drawn;
  for (int i = 0; i < 500; ++i) {
    drawn.insert(LoadMonster(g(), 2).Name.text().str());
  }
  EXPECT_EQ(drawn.size(), 20u);
  EXPECT_EQ(drawn.count("M21"), 0u);
}

TEST_F(MonsterTest, AMissingOrShortMonsterFileIsFatal) {
  EXPECT_THROW(LoadMonster(g(), 4), FileError);
  // An empty file can be opened but holds not even the first record, so any draw fails.
  dir_.WriteFile("monster/LEVEL4.DAT", "");
  EXPECT_THROW(LoadMonster(g(), 4), FileError);
}

TEST_F(MonsterTest, AKillPaysCoinsAndExperienceUpTo65000) {
  struct Case {
    std::uint16_t experience, gain;
    std::int32_t cash, coins;
    std::uint16_t experience_after;
    std::int32_t cash_after;
  };
  // 64900 + 1000 is 65900, which 16 bits would turn into 364, so the cap has to be applied to a
  // wider sum. A monster with -700 coins takes money: 500 goes to -200.
  const Case cases[] = {
      {64900, 300, 500, 50, 65000, 550},
      {64900, 1000, 500, 50, 65000, 550},
      {100, 7, 500, -700, 107, -200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    PlayerRecord p = Walker();
    p.Experience = c.experience;
    p.Cash = c.cash;
    MonsterRecord shade = Monster("Shade", 0, 0, 0);  // beaten in the first exchange
    shade.Experience = c.gain;
    shade.Cash = c.coins;
    Meet(p, shade);
    const std::string news = News();
    Keys({"\r", "\r"});  // Enter attacks; the closing pause
    MonsterEncounter(g());
    EXPECT_EQ(P().Experience, c.experience_after);
    EXPECT_EQ(P().Cash, c.cash_after);
    EXPECT_EQ(P().Alive, 1);
    EXPECT_EQ(News(), news) << "a kill is not news";
    const std::string said = Plain(caller().sent());
    EXPECT_NE(said.find("You see Shade (0 hp)  <A>ttack or <R>un [A] : ATTACK!"),
              std::string::npos);
    EXPECT_NE(said.find("Searching you find " + std::to_string(c.coins) + " in coin, and earn " +
                        std::to_string(c.gain) + " experience!"),
              std::string::npos);
    const CallerScreen& s = Seen();
    EXPECT_EQ(s.Row(23), "") << "the text area is cleared after the pause";
    EXPECT_TRUE(s.Shows("<ARROW-KEYS>, <U>se Item")) << "the command bar is back";
    EXPECT_EQ(caller().input().Pending(), 0u);
  }
}

TEST_F(MonsterTest, DeathByTheMonsterOrWhileRunning) {
  struct Case {
    const char* what;
    const char* keys;
    std::int16_t health;
  };
  // Offense 100 against defence 0 takes all 5 hit points in the first exchange; with 1 hit point,
  // any failed run is enough. The Ogre's 50 hit points outlast the player's blow of 1.
  const Case cases[] = {{"in the fight", "A", 5}, {"running away", "R", 1}};
  std::string said;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerRecord p = Walker();
    p.Offense = 0;
    p.Defense = 0;
    p.Health = c.health;
    p.CharacterLevel = 98;  // runs fail 99 times in 100
    Meet(p, Monster("Ogre", 100, 65535, 50));
    const std::string news = News();
    Keys({c.keys, "\r"});
    MonsterEncounter(g());
    EXPECT_EQ(P().Health, 0);
    EXPECT_EQ(P().Alive, 0);
    EXPECT_EQ(P().MazeX, kStoreX);
    EXPECT_EQ(P().MazeY, kStoreY);
    EXPECT_EQ(News(), news + "\r\n\v1\vpARAGORN got SLAUGHTERED by Ogre\r\n");
    said += Plain(caller().sent());
    const CallerScreen& s = Seen();
    // His square (36, 10) was drawn at column 36 + 31 = 67 and row 10 / 2 = 5. Shape and colour
    // are tested together, since the same shape in another colour can stand for something else.
    EXPECT_FALSE(s.At(67, 5) == Ch("▄") && s.Foreground(67, 5) == 9)
        << "his marker has left the map";
    EXPECT_EQ(s.Row(16), "<O>ther Stuff, <M>essages, <R>edraw, <Q>uit");
    EXPECT_EQ(caller().input().Pending(), 0u);
  }
  EXPECT_NE(said.find("You have been SLAUGHTED by Ogre\r\n"
                      "You will have to start again tomorrow from the General Store"),
            std::string::npos);
}

TEST_F(MonsterTest, RunningAwayEndsTheEncounterWithNothingGained) {
  PlayerRecord p = Walker();
  p.CharacterLevel = 20;  // always gets away
  MonsterRecord ogre = Monster("Ogre", 100, 0, 50);
  ogre.Cash = 100;
  ogre.Experience = 100;
  Meet(p, ogre);
  const std::string news = News();
  Keys({"R", "\r"});
  MonsterEncounter(g());
  EXPECT_EQ(P().Cash, 500);
  EXPECT_EQ(P().Experience, 1);
  // The encounter asks before the first blow, so an escape at once costs nothing even against
  // offense 100.
  EXPECT_EQ(P().Health, 21);
  EXPECT_EQ(P().MazeX, 36);
  EXPECT_EQ(News(), news);
  EXPECT_NE(Plain(caller().sent()).find("RUN!You flee into the dark."), std::string::npos);
}

TEST_F(MonsterTest, AFailedRunAsksAgainWithTheMonstersHitPointsUnchanged) {
  PlayerRecord p = Walker();
  p.Offense = 100;  // one blow kills
  p.Health = 100;
  p.CharacterLevel = 98;
  Meet(p, Monster("Ogre", 0, 0, 7));
  Keys({"R", "A", "\r"});
  MonsterEncounter(g());
  CallerScreen s;
  const std::string sent = caller().sent();
  // Cutting the text before the first ATTACK! freezes the screen at the second question, still
  // unanswered, so the rows of the failed run can be read before later output changes them.
  s.Feed(sent.substr(0, sent.find("ATTACK!")));
  EXPECT_EQ(s.Row(16), "You see Ogre (7 hp)  <A>ttack or <R>un [A] : RUN!");
  EXPECT_EQ(s.Row(17).rfind("You try to run, but are hit for ", 0), 0u);
  EXPECT_EQ(s.Row(18), "");
  EXPECT_EQ(s.Row(19), "You see Ogre (7 hp)  <A>ttack or <R>un [A] :");
  EXPECT_LT(P().Health, 100);
  EXPECT_EQ(P().Experience, 1) << "the Ogre's record pays nothing";
  EXPECT_EQ(caller().input().Pending(), 0u);
}

// The draw after a step is Random(99) + 1; a monster comes when the level's chance is at
// least that: 16 on level 1, 34 on level 10.
TEST_F(MonsterTest, AStepBringsAMonsterWhenTheDrawIsWithinTheLevelsChance) {
  struct Case {
    int level, draw;
    bool meets;
  };
  const Case cases[] = {{1, 16, true}, {1, 17, false}, {10, 34, true}, {10, 35, false}};
  dir_.WriteFile("monster/LEVEL0.DAT", MonsterFile(Monster("Shade", 0, 0, 0)));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level << ", draw " << c.draw);
    PlayerRecord p = Walker();
    p.MazeLevel = static_cast<std::uint8_t>(c.level);
    Meet(p, Monster("Shade", 0, 0, 0));
    // Looks for a seed whose first draw gives the wanted number, then seeds the game with it. This
    // works as long as the step draws for the monster before anything else, so the seeding comes
    // after Meet and right before the step; another draw placed earlier in TakeStep would break
    // the test.
    std::uint32_t seed = 1;
    while (Random(seed)(99) + 1 != c.draw) ++seed;
    g().random.Seed(seed);
    // Without a monster nothing would read these keys, and they would be left pending.
    if (c.meets) Keys({"\r", "\r"});  // attack, the closing pause
    TakeStep(g(), Step::kWest);
    // One step west crosses two columns, from 36 to 34.
    EXPECT_EQ(P().MazeX, 34);
    EXPECT_EQ(Plain(caller().sent()).find("You see Shade") != std::string::npos, c.meets);
    EXPECT_EQ(caller().input().Pending(), 0u);
    Seen();
  }
}

}  // namespace
}  // namespace morvek::testing
