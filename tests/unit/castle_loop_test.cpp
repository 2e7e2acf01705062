// The castle visit: the command loop, quitting, the key square, the others menu and the
// body laid down on leaving.
#include <gtest/gtest.h>

#include "castle/levelloop.h"
#include "db/mazes.h"
#include "unit/castle_world_test.h"
#include "unit/shops_world_test.h"

namespace morvek::testing {
namespace {

class VisitTest : public WorldTest {
 protected:
  PlayerRecord& P() { return g().caller.CurrentPlayer; }
  std::uint8_t MasterAt(int x, int y) { return g().caller.LevelMaze.At(x, y).Content; }
  void Play() { PlayCastle(g()); }
};

TEST_F(VisitTest, QuitOnAnEmptySquareLaysTheBodyDownAndForgetsTheVisit) {
  AddCaller(Walker());
  g().caller.PlayerMaze.At(10, 10).Content = kTent;  // a tent met on this visit
  SeedQuietSteps(g(), 4);
  Keys({"\r", "Q", "N", "Q", "\r"});
  Play();
  EXPECT_EQ(MasterAt(36, 10), kSleeper);
  EXPECT_EQ(g().caller.PlayerMaze.At(10, 10).Content, kEmpty);
  EXPECT_EQ(caller().input().Pending(), 0u);
  const CallerScreen& s = Seen();
  EXPECT_EQ(s.Row(19), "[LEVEL1] What is thy wish, master : Quit");
  EXPECT_EQ(s.Row(20), "Are you sure (Y/n) : Y");
}

// What the caller was sent after the first prompt of the level screen.
std::string AfterFirstPrompt(const std::string& sent) {
  const std::string prompt = "What is thy wish, master : ";
  const std::size_t at = sent.find(prompt);
  return at == std::string::npos ? std::string() : sent.substr(at + prompt.size());
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

TEST_F(VisitTest, RedrawKeysRedrawAndOtherKeysAreIgnored) {
  AddCaller(Walker());
  // Z, 5 and Esc are no commands; R, a NUL byte from the caller and the end of a sysop chat
  // redraw it all.
  Keys({"\r", "Z", "5", "\033", std::string(1, '\0'), "R"});
  keyboard().TypeAfter(3500, std::string("\0\x2E", 2));  // Alt-C
  keyboard().TypeAfter(4000, "\033");
  caller().TypeAfter(4500, "Q");
  caller().TypeAfter(5000, "Y");
  Play();
  EXPECT_EQ(caller().input().Pending(), 0u);
  EXPECT_FALSE(keyboard().KeyWaiting());
  const std::string after = AfterFirstPrompt(caller().sent());
  // The NUL's, R's, the chat's own and the one after the chat.
  EXPECT_EQ(Count(after, "\033[2J"), 4u);
  // Each redraw writes the prompt twice: the whole screen, then the square line and prompt.
  EXPECT_EQ(Count(after, "What is thy wish, master : "), 6u);
}

TEST_F(VisitTest, WithoutMovesTheMovingAndSquareKeysAreIgnored) {
  PlayerRecord p = Walker();
  p.MazeX = 30;  // the vending machine
  p.MovesLeft = 0;
  AddCaller(p);
  Keys({"\r", "8", "2", "4", "6", "E", "A", "V", "U", "Q"});
  Play();
  EXPECT_EQ(caller().input().Pending(), 0u);
  EXPECT_EQ(Plain(AfterFirstPrompt(caller().sent())), "Quit\r\n");
  EXPECT_EQ(P().MazeX, 30);
}

class SquareKeysTest : public ShopWorldTest {};

TEST_F(SquareKeysTest, EachOfTheThreeOpensTheStoreAndNothingElsewhere) {
  PlayerRecord p = Walker();
  p.MazeX = kStoreX;
  AddCaller(p);
  SeedQuietSteps(g(), 4);
  // On the store E, A and V each open it (L leaves); one room west they do nothing.
  Keys({"\r", "E", "L", "a", "L", "v", "L", "4", "E", "A", "V", "Q", "Y"});
  PlayCastle(g());
  EXPECT_EQ(caller().input().Pending(), 0u);
  const std::string sent = caller().sent();
  EXPECT_EQ(Count(Plain(sent), "[GSTORE]"), 3u);
  const std::string prompt = "What is thy wish, master : ";
  EXPECT_EQ(Plain(sent.substr(sent.rfind(prompt) + prompt.size())),
            "Quit\r\nAre you sure (Y/n) : Y\r\n")
      << "E, A and V west of the store wrote nothing, not even a prompt";
  EXPECT_EQ(P().MazeX, 36);
}

TEST_F(VisitTest, QuittingIsRefusedWhereNobodyMaySleep) {
  struct Case {
    const char* what;
    int x, y;
    std::uint8_t alive;
    bool asks;
  };
  const Case cases[] = {
      {"store", kStoreX, kStoreY, 1, false},
      {"vending machine", 30, 10, 1, false},
      {"gatekeeper", 2, 2, 1, false},
      {"key", 20, 10, 1, false},
      {"store, dead", kStoreX, kStoreY, 0, true},
      {"empty", 36, 10, 1, true},
  };
  g().caller.LevelMaze = KnownLevel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerRecord p = Walker();
    p.MazeX = static_cast<std::uint8_t>(c.x);
    p.MazeY = static_cast<std::uint8_t>(c.y);
    p.Alive = c.alive;
    p.LastLevelKey = 1;
    P() = p;
    caller().TakeSent();
    // A refusal may pause for Enter; the question takes the y.
    Keys({c.asks ? "y" : "\r"});
    EXPECT_EQ(QuitInMaze(g()), c.asks);
    const std::string sent = caller().TakeSent();
    EXPECT_EQ(sent.find("Are you sure") != std::string::npos, c.asks);
    while (caller().input().Pending() != 0) caller().input().Take();
  }
}

TEST_F(VisitTest, QuitOnATentSearchesItsSleeperInstead) {
  PlayerRecord sleeper = Walker();  // asleep in the tent on (36, 10)
  sleeper.UserName = Text("Someone Else");
  sleeper.CharacterName = Text("BORIS");
  AppendPlayerRecord(g().db(), sleeper);
  P() = Walker();
  g().caller.LevelMaze = KnownLevel();
  ClearPlayerMaze(g().caller.PlayerMaze);
  g().caller.LevelMaze.At(36, 10).Content = kTent;
  Keys({"c", "\r"});  // leave the sleeper alone
  EXPECT_FALSE(QuitInMaze(g()));
  EXPECT_EQ(g().caller.PlayerMaze.At(36, 10).Content, kSleeper);
  EXPECT_EQ(Plain(caller().TakeSent()).find("Are you sure"), std::string::npos);
}

TEST_F(VisitTest, WithoutMovesQuitLeavesAtOnce) {
  PlayerRecord p = Walker();
  p.MovesLeft = 0;
  AddCaller(p);
  Keys({"\r", "8", "Q"});
  Play();
  EXPECT_EQ(P().MazeY, 10) << "no step without moves";
  EXPECT_EQ(MasterAt(36, 10), kSleeper);
  const CallerScreen& s = Seen();
  EXPECT_EQ(s.Row(16), "<O>ther Stuff, <M>essages, <R>edraw, <Q>uit");
  EXPECT_FALSE(s.Shows("Are you sure"));
}

TEST_F(VisitTest, TheKeyIsPickedUpBeforeTheNextKeyIsRead) {
  PlayerRecord p = Walker();
  p.MazeX = 22;
  AddCaller(p);
  SeedQuietSteps(g(), 4);
  Keys({"\r", "4", "\r", "6", "Q", "\r"});  // the Enter after the key's message
  Play();
  EXPECT_EQ(P().LastLevelKey, 1);
  EXPECT_EQ(P().MazeX, 22);
  EXPECT_EQ(P().MovesLeft, 296);
  EXPECT_EQ(MasterAt(20, 10), kKey) << "the key square keeps its key";
}

TEST_F(VisitTest, GameStatsWriteThePlayerOffHisSquare) {
  AddCaller(Walker());
  Keys({"\r", "O", "G", "\r", "I", "\r", "Q", "Q", "\r"});
  Play();
  const PlayerRecord written = FileRecord(1);
  EXPECT_EQ(written.MazeX, kStoreX);
  EXPECT_EQ(written.MazeY, kStoreY);
  EXPECT_EQ(P().MazeX, 36) << "the record in memory keeps his square";
  EXPECT_EQ(MasterAt(36, 10), kSleeper);
  EXPECT_EQ(caller().input().Pending(), 0u);
}

TEST_F(VisitTest, OthersMenuIgnoresOtherKeysAndClearsItsLine) {
  P() = Walker();
  g().caller.LevelMaze = KnownLevel();
  Keys({"Z", "Q"});
  OthersMenu(g(), true);
  const std::string sent = caller().TakeSent();
  EXPECT_EQ(sent.find("\033[2J"), std::string::npos) << "an ignored key redraws nothing";
  CallerScreen s;
  s.Feed(sent);
  EXPECT_EQ(s.Row(17), "");
  EXPECT_EQ(s.Row(19), "[OTHERS] What is thy wish, master :");
  EXPECT_NE(Plain(sent).find("<G>ame Stats, <I>nventory, <Q>uit"), std::string::npos);
}

}  // namespace
}  // namespace morvek::testing
