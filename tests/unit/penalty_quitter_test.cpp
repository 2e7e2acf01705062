// What becomes of a character whose caller hung up or timed out.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "db/maze_record.h"
#include "db/mazes.h"
#include "db/player_record.h"
#include "messages/mail.h"
#include "platform/files.h"
#include "play/caller_state.h"
#include "session/penalty.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

// Checks what PunishQuitter does to a character whose call ended in mid-game, through the files it
// leaves behind. The fixture writes a player record and two maze files, loads them into the
// caller's state and then changes that state in memory only. Each test moves the character or
// alters the record, calls PunishQuitter and reads the database back. The outcome turns on the
// square: an empty one gets a sleeper and costs nothing, while an occupied one costs cash and
// brings a letter. Without a usable character nothing is written.
constexpr int kLevel = 3;

class PenaltyTest : public testing::RemoteGameTest {
 protected:
  // His record and mazes as the files hold them, loaded as the main menu loads them, with
  // the marks of this visit in his copy.
  PenaltyTest() {
    g().config.CastleName = "Castle Morvek";
    PlayerRecord me;
    me.UserName = "Jo Tester";
    me.CharacterName = "JOJO";
    me.MazeLevel = kLevel;
    me.MazeX = 20;
    me.MazeY = 6;
    me.Cash = 10;
    SetPlayers({me});

    MazeRecord blank;
    ClearPlayerMaze(blank);
    MazeRecord level = blank;
    level.At(kStoreX, kStoreY).Content = kStore;
    level.At(30, 8).Content = kSleeper;  // someone else asleep on this level
    std::string mazes;
    // The records lie end to end with level 1 first, so only the third one holds the store and the
    // sleeper.
    for (int i = 1; i <= kLevelCount; ++i) mazes += Bytes(EncodeMaze(i == kLevel ? level : blank));
    dir_.WriteFile("db/mazes.db", mazes);
    MazeRecord own = blank;  // his block
    own.Name = me.UserName.text();
    std::string block;
    for (int i = 0; i < kLevelCount; ++i) block += Bytes(EncodeMaze(own));
    dir_.WriteFile("db/playmaze.db", block);

    // Loading reads the files written above, so it must come after them. The marks are set last
    // and only in memory, which leaves those squares empty in playmaze.db.
    g().caller.LoadCallerMazes(g().db(), g().term.login);
    g().caller.SetUp();
    g().caller.PlayerMaze.At(30, 8).Content = kSleeper;  // the marks of this visit
    g().caller.PlayerMaze.At(4, 4).Content = kTent;
    g().caller.PlayerMaze.At(6, 6).Content = 7;  // a trap the player knows of
  }

  // Building from the iterator range keeps zero bytes, which a C string would cut off at.
  template <std::size_t N>
  static std::string Bytes(const std::array<std::uint8_t, N>& a) {
    return std::string(a.begin(), a.end());
  }
};

TEST_F(PenaltyTest, OnAnEmptySquareTheCharacterFallsAsleepAndKeepsItsCash) {
  g().caller.CurrentPlayer.Alive = 0;  // a dead character lies down all the same
  PunishQuitter(g());
  EXPECT_EQ(FilePlayer(1).CharacterName.view(), "JOJO");
  EXPECT_EQ(FilePlayer(1).Cash, 10);
  const MazeRecord level = FileMaze("mazes.db", kLevel);
  EXPECT_EQ(level.At(20, 6).Content, kSleeper);
  EXPECT_EQ(level.At(30, 8).Content, kSleeper);
  const MazeRecord mine = FileMaze("playmaze.db", kLevel);
  EXPECT_EQ(mine.At(30, 8).Content, kEmpty);
  EXPECT_EQ(mine.At(4, 4).Content, kEmpty);
  // The trap was not in the file before the call, so finding it proves that his maze was saved.
  // Without this check, the two empty squares above would pass even if nothing had been written.
  EXPECT_EQ(mine.At(6, 6).Content, 7);
  EXPECT_FALSE(g().files().Exists("db\\mail0000.db"));
}

TEST_F(PenaltyTest, OnAnOccupiedSquareAQuarterOfTheCashGoesAndTheCastleWrites) {
  g().caller.CurrentPlayer.MazeX = kStoreX;
  g().caller.CurrentPlayer.MazeY = kStoreY;
  // Both letters are marked KEEP, one of them his own, so neither number may be reused and the new
  // letter goes to 0002.
  dir_.WriteFile("db/mail0000.db", "KEEP\r\nBOB\r\n");
  dir_.WriteFile("db/mail0001.db", "KEEP\r\nJOJO\r\n");
  PunishQuitter(g());

  EXPECT_EQ(FilePlayer(1).Cash, 7);
  EXPECT_EQ(FileMaze("mazes.db", kLevel).At(kStoreX, kStoreY).Content, kStore);
  const auto lines = ReadTextLines(g().files(), "db\\mail0002.db");
  ASSERT_TRUE(lines.has_value());
  // Status, recipient, sender, date and time come first, then ten body lines, with the unused ones
  // written out empty.
  const std::vector<std::string> expected = {
      "KEEP",
      "JOJO",
      "Castle Morvek",
      "07/03/96",
      "10:00",
      "You can not drop carrier or timeout in the game without",
      "punishment - young one.  As a result, you loose 2 of your cash.",
      "",
      "Please avoid doing this in the future ...",
      "",
      "",
      "",
      "",
      "",
      ""};
  EXPECT_EQ(*lines, expected);
}

TEST_F(PenaltyTest, FineAmounts) {
  struct Case {
    std::int32_t cash;
    const char* shown;
    std::int32_t left;
  };
  // What is left is three quarters cut towards zero: 10 leaves 7 from 7.5, so 3 are lost though
  // the letter says 2, and -10 leaves -7. Three times 1'000'000'000 would not fit in 32 bits.
  const Case cases[] = {
      {10, "2", 7},  // the amount shown is a quarter rounded down, not what is lost
      {3, "0", 2},     {0, "0", 0},
      {-10, "-2", -7}, {1'000'000'000, "250000000", 750'000'000},  // no overflow on the way
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cash);
    // Clearing the letter of the case before lets each new one land in number 0, where it is read
    // below.
    for (int n = 0; n < 2; ++n) g().files().Remove(MailFilePath(g(), n).view());
    g().caller.CurrentPlayer.MazeX = kStoreX;
    g().caller.CurrentPlayer.MazeY = kStoreY;
    g().caller.CurrentPlayer.Cash = c.cash;
    PunishQuitter(g());
    EXPECT_EQ(g().caller.CurrentPlayer.Cash, c.left);
    MailMessage m;
    ASSERT_TRUE(ReadMailFile(g(), 0, m));
    EXPECT_EQ(m.Body[1].str(), std::string("punishment - young one.  As a result, you loose ") +
                                   c.shown + " of your cash.");
  }
}

TEST_F(PenaltyTest, WithoutACharacterNothingIsSaved) {
  struct Case {
    const char* name;
    bool ready;
    const char* character;
  };
  // Each case fails one condition only: the first has a record set up but the name BLANK, the
  // second a real name but no SetUp. Both stand on the store, where a fine and a letter would
  // otherwise be due.
  const Case cases[] = {{"no character yet", true, "BLANK"}, {"no record set up", false, "JOJO"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakePlatform platform;
    const auto game = testing::MakeGame(platform, {.remote = true});
    if (c.ready) game->caller.SetUp();
    game->caller.CurrentPlayer.CharacterName = Text::Bytes(c.character);
    game->caller.CurrentPlayer.MazeX = kStoreX;
    game->caller.CurrentPlayer.MazeY = kStoreY;
    const auto players_before = dir_.ReadFile("db/players.db");
    const auto mazes_before = dir_.ReadFile("db/mazes.db");
    PunishQuitter(*game);
    EXPECT_EQ(dir_.ReadFile("db/players.db"), players_before);
    EXPECT_EQ(dir_.ReadFile("db/mazes.db"), mazes_before);
    EXPECT_FALSE(g().files().Exists("db\\mail0000.db"));
  }
}

TEST_F(PenaltyTest, APositionOffTheGridCountsAsOccupied) {
  g().caller.CurrentPlayer.MazeX = 0;
  g().caller.CurrentPlayer.MazeY = 200;
  // Taken before the call and compared in encoded form, so a sleeper written to any square of the
  // level would show.
  const MazeRecord before = g().caller.LevelMaze;
  PunishQuitter(g());
  EXPECT_EQ(FilePlayer(1).Cash, 7);
  EXPECT_EQ(EncodeMaze(FileMaze("mazes.db", kLevel)), EncodeMaze(before));
  EXPECT_TRUE(g().files().Exists("db\\mail0000.db"));
}

// A letter marked READ gives up its number: 0000 is passed over as KEEP, 0001 is overwritten, and
// no 0003 is started.
TEST_F(PenaltyTest, ReadMailFileIsReusedForThePenalty) {
  g().caller.CurrentPlayer.MazeX = kStoreX;
  g().caller.CurrentPlayer.MazeY = kStoreY;
  dir_.WriteFile("db/mail0000.db", "KEEP\r\nBOB\r\n");
  dir_.WriteFile("db/mail0001.db", "READ\r\nJOJO\r\n");
  dir_.WriteFile("db/mail0002.db", "KEEP\r\nJOJO\r\n");
  PunishQuitter(g());
  MailMessage m;
  ASSERT_TRUE(ReadMailFile(g(), 1, m));
  EXPECT_EQ(m.MailStatus.str(), "KEEP");
  EXPECT_EQ(m.Sender.str(), "Castle Morvek");
  EXPECT_FALSE(g().files().Exists("db\\mail0003.db"));
}

}  // namespace
}  // namespace morvek
