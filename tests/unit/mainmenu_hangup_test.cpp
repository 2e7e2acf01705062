// A caller who has left the castle through the menu, and whose state the menu has saved, is
// not punished for hanging up at the rankings question or the closing screen: he has already
// lain down on his square, and his own body there is not an occupied square.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/mazes.h"
#include "db/players.h"
#include "platform/files.h"
#include "play/caller_state.h"
#include "session/mainmenu.h"
#include "unit/castle_world_test.h"

namespace morvek::testing {
namespace {

// The caller's character stands on (36, 10) of level 1 with 500 in cash, or lies dead on the
// store square; he types `keys` at the menu and the line drops once they are read.
class MainMenuHangUpTest : public WorldTest {
 protected:
  void QuitThenHangUp(const std::vector<std::string>& keys, bool alive) {
    const MazeRecord level = KnownLevel();
    InitPlayerRecord(g(), g().caller.CurrentPlayer);
    g().caller.SetUp();  // as start-up leaves it
    PlayerRecord p = Walker();
    p.Alive = alive ? 1 : 0;
    if (!alive) p.MazeX = kStoreX, p.MazeY = kStoreY;  // where the dead are put back
    p.LastDatePlayed = DateText(g().term);
    AppendPlayerRecord(g().db(), p);
    WriteNewMazeBlock(g().db(), p.UserName);
    Keys(keys);
    caller().HangUpWhenDone();
    EXPECT_EQ(RunCall(g(), [&] { MainMenu(g()); }), LineEnd::kCarrierLoss);
    const std::string seen = Plain(caller().TakeSent());
    EXPECT_NE(seen.find("Saving character & maze information ..."), std::string::npos) << seen;
    EXPECT_EQ(FileRecord(1).Cash, 500);
    EXPECT_FALSE(dir_.ReadFile("db/mail0000.db").has_value()) << "no penalty mail";
    EXPECT_EQ(ReadLevelMaze(g().db(), 1).At(p.MazeX, p.MazeY).Content,
              alive ? kSleeper : level.At(p.MazeX, p.MazeY).Content);
  }
};

TEST_F(MainMenuHangUpTest, AtTheRankingsQuestion) { QuitThenHangUp({"q"}, true); }

TEST_F(MainMenuHangUpTest, AtTheClosingScreen) { QuitThenHangUp({"q", "n"}, true); }

TEST_F(MainMenuHangUpTest, DeadOnTheStoreSquareAtTheClosingScreen) {
  QuitThenHangUp({"q", "n"}, false);
}

}  // namespace
}  // namespace morvek::testing
