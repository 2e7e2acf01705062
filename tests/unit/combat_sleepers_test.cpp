// Sleeping players: finding a body, the fight with a sleeper at full strength, the loot on
// either side, the victim's record written back, the news and the mail to a beaten sleeper.
#include <gtest/gtest.h>

#include <string>

#include "combat/sleepers.h"
#include "db/players.h"
#include "messages/mail.h"
#include "session/log.h"
#include "shops/items.h"
#include "unit/castle_world_test.h"

namespace morvek::testing {
namespace {

// Plays a caller's meeting with a sleeping player through FindBody and checks every place where
// the outcome shows. StepOntoBody writes the victim to the player file, puts the attacker on his
// square and notes the news so far; Keys then queues the answers before FindBody runs. The results
// are read from CurrentPlayer, from record 2 of the file, from the square in both mazes, from the
// news and from the text sent. The last tests have another node write or hold the sleeper's
// record, one of them calling WriteSleeperChanges directly.
constexpr int kBodyX = 34;
constexpr int kBodyY = 10;

// BORIS, asleep on (34, 10) of level 1: a magician's numbers, hurt down to 3 of 30 hit points.
PlayerRecord Boris() {
  PlayerRecord v = Walker();
  v.UserName = Text("Bo Sleeper");
  v.CharacterName = Text("BORIS");
  v.CharacterLevel = 4;
  v.MazeX = kBodyX;
  v.MazeY = kBodyY;
  v.Offense = 0;
  v.Defense = 1;  // the attacker's blows of 1 always land
  v.Health = 3;
  v.MaxHealth = 30;
  v.Cash = 1000;
  v.Experience = 15000;
  // His own find share, which counts when he wins: from an attacker with 500 coins he takes 500 *
  // 9 / 100 = 45.
  v.FindPercent = 9;
  v.AttackPhrase1 = Text("kicked");
  v.AttackPhrase2 = Text("kicked");
  v.AttackPhrase3 = Text("kicked");
  return v;
}

class SleeperTest : public WorldTest {
 protected:
  SleeperTest() {
    dir_.WriteFile("levels/run.txt", "You flee into the dark.\r\n");
    AddCaller(Walker());  // record 1, on (36, 10)
    // Drops whatever AddCaller sent, so that the tests search only the output that follows.
    caller().TakeSent();
  }

  PlayerRecord& P() { return g().caller.CurrentPlayer; }

  // The caller `attacker` has just stepped onto the body of `victim` (record 2).
  void StepOntoBody(const PlayerRecord& attacker, const PlayerRecord& victim) {
    PutFilePlayer(2, victim);
    P() = attacker;
    P().MazeX = kBodyX;
    P().MazeY = kBodyY;
    g().caller.LevelMaze.At(kBodyX, kBodyY).Content = kSleeper;
    g().caller.PlayerMaze.At(kBodyX, kBodyY).Content = kEmpty;
    news_ = News();
  }

  std::string News() { return *dir_.ReadFile("db/news.db"); }
  // What the last fight added to the news.
  std::string NewNews() { return News().substr(news_.size()); }
  std::uint8_t MasterAt() { return g().caller.LevelMaze.At(kBodyX, kBodyY).Content; }
  std::uint8_t CopyAt() { return g().caller.PlayerMaze.At(kBodyX, kBodyY).Content; }

  std::string news_;
};

TEST_F(SleeperTest, KillingTheSleeperTakesHisFindShareAndATenthOfHisExperience) {
  struct Case {
    const char* what;
    std::uint8_t find_percent;
    std::int32_t victim_cash;
    std::uint16_t victim_experience, attacker_experience;
    std::int32_t loot;
    std::uint16_t gain, attacker_experience_after;
  };
  const Case cases[] = {
      {"a thief", 10, 1000, 15000, 1, 100, 1500, 1501},
      {"a warrior", 8, 1000, 9, 1, 80, 0, 1},
      {"a poor victim", 10, 5, 15000, 64000, 0, 1500, 65000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerRecord attacker = Walker();
    attacker.Offense = 65535;  // one blow kills
    attacker.FindPercent = c.find_percent;
    attacker.Experience = c.attacker_experience;
    PlayerRecord victim = Boris();
    victim.Defense = 0;
    victim.Cash = c.victim_cash;
    victim.Experience = c.victim_experience;
    StepOntoBody(attacker, victim);
    Keys({"A", "\r"});
    FindBody(g(), DrinkPotion);

    EXPECT_EQ(P().Cash, 500 + c.loot);
    EXPECT_EQ(P().Experience, c.attacker_experience_after);
    const PlayerRecord written = FileRecord(2);
    EXPECT_EQ(written.Alive, 0);
    EXPECT_EQ(written.Health, 0);
    EXPECT_EQ(written.Cash, c.victim_cash - c.loot);
    EXPECT_EQ(written.Experience, c.victim_experience) << "a victim's experience never changes";
    EXPECT_EQ(written.MazeX, kStoreX);
    EXPECT_EQ(written.MazeY, kStoreY);
    EXPECT_EQ(MasterAt(), kEmpty) << "the body is gone";
    EXPECT_EQ(CopyAt(), kEmpty);
    EXPECT_EQ(NewNews(), "\r\n\v1\vgARAGORN beat up BORIS\r\n");
    const std::string said = Plain(caller().sent());
    EXPECT_NE(said.find("Your carefully trained eye noticed a body lying in the shadows.  Upon\r\n"
                        "close examination you notice it is BORIS (Level=4)\r\n"),
              std::string::npos);
    EXPECT_NE(said.find("You have KILLED BORIS\r\nSearching you find " + std::to_string(c.loot) +
                        " in coin, and earn " + std::to_string(c.gain) + " experience!"),
              std::string::npos);
    EXPECT_EQ(caller().input().Pending(), 0u);
    Seen();
  }
}

TEST_F(SleeperTest, TheBeatenSleeperIsToldByMailFromTheCastle) {
  PlayerRecord attacker = Walker();
  attacker.Offense = 65535;
  attacker.FindPercent = 10;
  PlayerRecord victim = Boris();
  victim.Defense = 0;
  StepOntoBody(attacker, victim);
  Keys({"A", "\r"});
  FindBody(g(), DrinkPotion);
  MailMessage mail;
  int n = 0;
  while (n < 10 && !ReadMailFile(g(), n, mail)) ++n;
  ASSERT_LT(n, 10) << "no mail file written";
  EXPECT_EQ(mail.MailStatus, Text("KEEP"));
  EXPECT_EQ(mail.Recipient, Text("BORIS"));
  EXPECT_EQ(mail.Sender, Text("The Castle"));
  const MailBody expected = {"It seems you were beat up by that blasted ARAGORN",
                             "They made away with 100 of your cash!", "",
                             "Looks like it is time for a little revenge?"};
  for (int line = 0; line < kMailBodyLines; ++line) {
    EXPECT_EQ(mail.Body[line], expected[line]) << line;
  }
}

// The sleeper fights with his MaxHealth and gets his own hit points back when he survives.
TEST_F(SleeperTest, ASurvivingSleeperKeepsHisHealthAndHisBody) {
  struct Case {
    const char* what;
    std::uint16_t victim_offense;
    std::int16_t attacker_health;
    const char* keys;
    std::int32_t victim_cash_after, attacker_cash_after;
    std::uint8_t attacker_alive;
    const char* news;
  };
  const Case cases[] = {
      {"the attacker runs away", 0, 100, "R", 1000, 500, 1,
       "\r\n\v1\vrARAGORN attacked BORIS, then ran like a scared chicken.\r\n"},
      {"the attacker is killed", 100, 1, "", 1000 + 500 * 9 / 100, 500 - 500 * 9 / 100, 0,
       "\r\n\v1\vcBORIS retaliated and killed ARAGORN\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerRecord attacker = Walker();
    attacker.Offense = 0;
    attacker.Defense = 0;
    attacker.Health = c.attacker_health;
    attacker.CharacterLevel = 20;  // a run always succeeds
    PlayerRecord victim = Boris();
    victim.Offense = c.victim_offense;
    StepOntoBody(attacker, victim);
    Keys({"A", c.keys, "\r"});
    FindBody(g(), DrinkPotion);

    const PlayerRecord written = FileRecord(2);
    EXPECT_EQ(written.Alive, 1);
    EXPECT_EQ(written.Health, 3) << "his hit points as they were before the fight";
    EXPECT_EQ(written.Cash, c.victim_cash_after);
    EXPECT_EQ(written.MazeX, kBodyX);
    EXPECT_EQ(MasterAt(), kSleeper);
    EXPECT_EQ(CopyAt(), kSleeper) << "dealt with on this visit";
    EXPECT_EQ(P().Cash, c.attacker_cash_after);
    EXPECT_EQ(P().Alive, c.attacker_alive);
    EXPECT_EQ(NewNews(), c.news);
    const std::string said = Plain(caller().sent());
    EXPECT_NE(said.find("You boot em' in the ribs and prepare for battle"), std::string::npos);
    EXPECT_NE(said.find("You hit BORIS for 1 damage ..."), std::string::npos);
    if (c.attacker_alive == 1) {
      EXPECT_NE(said.find("BORIS has 29 HP <A>ttack or <R>un [A] : RUN!"), std::string::npos)
          << "he fights with his full 30";
    }
    const CallerScreen& s = Seen();
    if (c.attacker_alive == 0) {
      EXPECT_EQ(P().MazeX, kStoreX);
      EXPECT_EQ(P().MazeY, kStoreY);
      EXPECT_NE(said.find("You have been SLAUGHTERED, loosing 45 gold ...\r\n"
                          "You will have to start again tomorrow from the General Store"),
                std::string::npos);
      EXPECT_EQ(s.At(kBodyX + 31, kBodyY / 2), Ch("▄"));
      EXPECT_EQ(s.Foreground(kBodyX + 31, kBodyY / 2), 10) << "the sleeper's green marker";
      EXPECT_EQ(s.Row(16), "<O>ther Stuff, <M>essages, <R>edraw, <Q>uit");
    }
    EXPECT_EQ(caller().input().Pending(), 0u);
  }
}

// The caller's time runs out while the outcome of the fight is on its way to him: the
// session ends there, and both records must tell the same story of the coins.
TEST_F(SleeperTest, TimeRunningOutAfterTheFightSavesBothSidesOfTheLoot) {
  struct Case {
    const char* what;
    std::uint16_t attacker_offense;
    std::int16_t attacker_health;
    const char* ends_on;
    std::uint8_t victim_alive, attacker_alive;
    std::int32_t victim_cash, attacker_cash;
  };
  const Case cases[] = {
      // Asleep where the body lay, so not fined.
      {"the sleeper is killed", 65535, 100, "You have KILLED ", 0, 1, 1000 - 100, 500 + 100},
      // Dead on the store square: fined a quarter for the time-out.
      {"the attacker is killed", 0, 1, "You have been SLAUGHTERED", 1, 0, 1000 + 45,
       (500 - 45) * 3 / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerRecord attacker = Walker();
    attacker.LastDatePlayed = DateText(g().term);
    PutFilePlayer(1, attacker);  // not left asleep by the case before
    attacker.Offense = c.attacker_offense;
    attacker.Defense = 0;
    attacker.Health = c.attacker_health;
    attacker.FindPercent = 10;
    PlayerRecord victim = Boris();
    victim.Defense = 0;
    victim.Offense = 100;
    StepOntoBody(attacker, victim);
    g().caller.SetUp();
    g().term.door.session_start = clock().Now();
    g().term.door.time_warning = TimeWarning::kArmed;
    Keys({"A", "\r"});
    caller().WhenSent(c.ends_on, [this] { clock().AdvanceMinutes(300); });
    EXPECT_EQ(RunCall(g(), [&] { FindBody(g(), DrinkPotion); }), LineEnd::kTimeOut);

    const PlayerRecord sleeper = FileRecord(2);
    EXPECT_EQ(sleeper.Alive, c.victim_alive);
    EXPECT_EQ(sleeper.Cash, c.victim_cash);
    if (c.victim_alive == 1) {
      EXPECT_EQ(sleeper.Health, 3);
    }
    const PlayerRecord saved = FileRecord(1);
    EXPECT_EQ(saved.Alive, c.attacker_alive);
    EXPECT_EQ(saved.Cash, c.attacker_cash);
    caller().TakeSent();
  }
}

// The call ends between the blows: the stack unwinds to the session's top, and until the
// top has written what the fight did to the sleeper no other node may take him.
TEST_F(SleeperTest, ASleeperStaysHeldUntilTheEndOfTheCallHasWrittenHim) {
  PlayerRecord victim = Boris();
  victim.Defense = 0;
  StepOntoBody(Walker(), victim);
  g().caller.SetUp();
  g().term.door.session_start = clock().Now();
  g().term.door.time_warning = TimeWarning::kArmed;
  Keys({"A"});
  caller().WhenSent("ttack or", [this] { clock().AdvanceMinutes(300); });
  EXPECT_THROW(FindBody(g(), DrinkPotion), LineEnded);
  EXPECT_EQ(TryLockCharacter(g().db(), RecordNo(2)), nullptr) << "let go before he was written";
  EXPECT_EQ(FileRecord(2).Health, 3);

  EndOnTimeout(g(), g().term.login.UserName);  // as RunCall does
  EXPECT_EQ(FileRecord(2).Health, 3) << "he fought at full strength, and wakes as he lay";
  EXPECT_EQ(FileRecord(2).Cash, 1000);
  EXPECT_NE(TryLockCharacter(g().db(), RecordNo(2)), nullptr);
}

TEST_F(SleeperTest, APotionFirstThenLeavingTheBodyAlone) {
  PlayerRecord attacker = Walker();
  attacker.Potions = 2;
  attacker.Health = 5;
  StepOntoBody(attacker, Boris());
  Keys({"x", "P", "\r", "C", "\r"});  // an unknown key, the potion's pause, continue
  FindBody(g(), DrinkPotion);
  EXPECT_EQ(P().Potions, 1);
  EXPECT_GT(P().Health, 5);
  EXPECT_EQ(FileRecord(2).Health, 3) << "the sleeper is not touched";
  EXPECT_EQ(MasterAt(), kSleeper);
  EXPECT_EQ(CopyAt(), kSleeper);
  EXPECT_EQ(NewNews(), "");
  const std::string said = Plain(caller().sent());
  EXPECT_NE(said.find("Continue\r\nYou decide your blade is too dull and ignore the body"),
            std::string::npos);
  const std::string choices = "<A>ttack, <C>ontinue your adventure, <P>otion";
  EXPECT_NE(said.find(choices), said.rfind(choices)) << "the choices again after the potion";
  EXPECT_EQ(caller().input().Pending(), 0u);
  const CallerScreen& s = Seen();
  EXPECT_EQ(s.Row(16), "<ARROW-KEYS>, <U>se Item, <O>ther Stuff, <M>essages, <R>edraw, <Q>uit");
}

TEST_F(SleeperTest, AStaleMarkIsClearedWithoutAWord) {
  struct Case {
    const char* what;
    int victim_x;
    std::uint8_t slot_free;
  };
  const Case cases[] = {
      {"the sleeper has moved on", 12, 0},
      {"the sleeper has been deleted", kBodyX, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerRecord victim = Boris();
    victim.MazeX = static_cast<std::uint8_t>(c.victim_x);
    victim.SlotFree = c.slot_free;
    StepOntoBody(Walker(), victim);
    g().caller.LevelMaze.At(kBodyX, kBodyY).Content = kTent;
    g().caller.PlayerMaze.At(kBodyX, kBodyY).Content = kSleeper;
    FindBody(g(), DrinkPotion);
    EXPECT_EQ(caller().TakeSent(), "");
    EXPECT_EQ(MasterAt(), kEmpty);
    EXPECT_EQ(CopyAt(), kEmpty);
    EXPECT_EQ(FileRecord(2).MazeX, c.victim_x) << "nothing is written";
  }
}

}  // namespace
}  // namespace morvek::testing

namespace morvek::testing {
namespace {

// Another node may write the sleeper's record while the fight goes on: only the fight's own
// change (the coins, his death) goes over the record as it then stands.
TEST_F(SleeperTest, TheSleepersRecordIsReadAgainAndOnlyTheFightsChangeApplied) {
  PlayerRecord before = Boris();
  PutFilePlayer(2, before);
  PlayerRecord meanwhile = before;  // written by another node during the fight
  meanwhile.Cash = before.Cash + 50;
  meanwhile.Potions = 4;
  PutFilePlayer(2, meanwhile);
  PlayerRecord after = before;
  after.Cash = before.Cash - 100;
  after.Alive = 0;
  after.MazeX = kStoreX;
  after.MazeY = kStoreY;
  const auto fight = TryLockCharacter(g().db(), RecordNo(2));  // held as FindBody holds it
  ASSERT_NE(fight, nullptr);
  WriteSleeperChanges(g().db(), before, after, RecordNo(2));
  const PlayerRecord written = FileRecord(2);
  EXPECT_EQ(written.Cash, before.Cash + 50 - 100);
  EXPECT_EQ(written.Potions, 4);
  EXPECT_EQ(written.Alive, 0);
  EXPECT_EQ(written.MazeX, kStoreX);

  // His slot has gone to another character meanwhile: nothing is written over it.
  PlayerRecord other = Walker();
  other.UserName = Text("Someone Else");
  other.CharacterName = Text("NEWCOMER");
  PutFilePlayer(2, other);
  WriteSleeperChanges(g().db(), before, after, RecordNo(2));
  EXPECT_EQ(FileRecord(2).CharacterName.view(), "NEWCOMER");
  EXPECT_EQ(FileRecord(2).Cash, other.Cash);
}

TEST_F(SleeperTest, ASleeperBeingFoughtOnAnotherNodeIsLeftAlone) {
  StepOntoBody(Walker(), Boris());
  const auto elsewhere = TryLockCharacter(g().db(), RecordNo(2));  // another node's fight
  ASSERT_NE(elsewhere, nullptr);
  FindBody(g(), DrinkPotion);
  EXPECT_EQ(MasterAt(), kSleeper) << "his body stays";
  EXPECT_EQ(CopyAt(), kEmpty);
  EXPECT_EQ(Plain(caller().sent()).find("noticed a body"), std::string::npos);
  EXPECT_EQ(FileRecord(2).Cash, Boris().Cash);
}

}  // namespace
}  // namespace morvek::testing
