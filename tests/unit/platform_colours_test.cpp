// The colour layer: the game's grey on black wherever the door's bytes would leave a
// terminal's own colours showing, and nothing else added.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/colour_layer.h"
#include "platform/stdio_port.h"
#include "platform/wire.h"
#include "session/mainmenu.h"
#include "shops/traps.h"
#include "support/added_colours.h"
#include "support/pipe_pair.h"
#include "unit/castle_world_test.h"
#include "view/levelscreen.h"
#include "view/status.h"

namespace morvek {
namespace {

const std::string kBg(ColourLayer::kBackground);
const std::string kFg(ColourLayer::kForeground);
const std::string kBoth(ColourLayer::kBoth);

// The door's bytes through one layer, written in the pieces given.
std::string Through(const std::vector<std::string>& pieces) {
  ColourLayer layer;
  std::string out;
  for (const std::string& piece : pieces) layer.Encode(piece, out);
  return out;
}

using testing::OnlyColoursAdded;

TEST(ColourLayerTest, PaintsWhereTheTerminalsOwnColoursWouldShow) {
  struct Case {
    const char* what;
    std::vector<std::string> door;
    std::string sent;
  };
  const Case cases[] = {
      {"text before any colour", {"Name: "}, kBoth + "Name: "},
      {"a reset, then text", {"\033[0mHi"}, "\033[0m" + kBoth + "Hi"},
      {"a foreground alone", {"\033[0m\033[1m\033[36mHi"}, "\033[0m\033[1m\033[36m" + kBg + "Hi"},
      {"a background alone", {"\033[0m\033[47mHi"}, "\033[0m\033[47m" + kFg + "Hi"},
      {"both set", {"\033[0m\033[44m\033[33mHi"}, "\033[0m\033[44m\033[33mHi"},
      {"both in one sequence", {"\033[0;1;33;44mHi"}, "\033[0;1;33;44mHi"},
      {"a reset inside a sequence", {"\033[33;44;0mHi"}, "\033[33;44;0m" + kBoth + "Hi"},
      {"ESC[m resets", {"\033[40;37mA\033[mB"}, "\033[40;37mA\033[m" + kBoth + "B"},
      {"the terminal's own foreground asked for",
       {"\033[40;37mA\033[39mB"},
       "\033[40;37mA\033[39m" + kFg + "B"},
      {"a 256-colour foreground is no background", {"\033[38;5;40mA"}, "\033[38;5;40m" + kBg + "A"},
      {"a clear", {"\033[0m\033[2J\033[H"}, "\033[0m" + kBg + "\033[2J\033[H"},
      {"an erased line",
       {"\033[0m\033[36m\033[5;1f\033[K"},
       "\033[0m\033[36m\033[5;1f" + kBg + "\033[K"},
      {"a clear in the game's background", {"\033[40m\033[2J"}, "\033[40m\033[2J"},
      {"a line feed may scroll", {"\033[0m\r\n"}, "\033[0m\r" + kBg + "\n"},
      {"controls show nothing", {"\033[0m\r\b\a"}, "\033[0m\r\b\a"},
      {"glyphs of the control range show", {"\033[0m\x1E\x10"}, "\033[0m" + kBoth + "\x1E\x10"},
      {"painted once for the whole run",
       {"\033[0mA\033[31mB\r\nC\033[1mD"},
       "\033[0m" + kBoth + "A\033[31mB\r\nC\033[1mD"},
      {"a cursor move changes no colour",
       {"\033[0m\033[23;70fX"},
       "\033[0m\033[23;70f" + kBoth + "X"},
      {"a private sequence changes no colour", {"\033[?25lX"}, "\033[?25l" + kBoth + "X"},
      {"ESC 8 brings back what ESC 7 saved",
       {"\033[40;37m\0337\033[0m\0338X"},
       "\033[40;37m\0337\033[0m\0338X"},
      {"a reverse index may scroll", {"\033MX"}, kBg + "\033M" + kFg + "X"},
      // A write may end inside a sequence (a full output buffer): what came goes out, after
      // the game's background should the sequence turn out to erase.
      {"a clear split across writes", {"\033[0m\033[2", "J"}, "\033[0m" + kBg + "\033[2J"},
      {"a colour split across writes", {"\033[3", "6mHi"}, kBg + "\033[36mHi"},
      {"a reset split across writes", {"\033[0", "mHi"}, kBg + "\033[0m" + kBoth + "Hi"},
      {"a lone ESC at the end of a write", {"A\033", "[K"}, kBoth + "A\033[K"},
  };
  for (const Case& c : cases) {
    const std::string sent = Through(c.door);
    EXPECT_EQ(sent, c.sent) << c.what << ": " << ::testing::PrintToString(sent);
    std::string door;
    for (const std::string& piece : c.door) door += piece;
    EXPECT_TRUE(OnlyColoursAdded(sent, door)) << c.what;
  }
}

// A few of the game's own screens: the main menu, a full level screen and the status page.
class ColourLayerScreensTest : public testing::WorldTest {
 protected:
  std::string Screens() {
    InitPlayerRecord(g(), g().caller.CurrentPlayer);
    DrawMainMenu(g());
    AddCaller(testing::Walker());
    g().caller.CurrentPlayer = testing::Walker();
    RefreshLevelScreen(g(), {.full = true, .bar = true, .can_move = true, .describe_square = true});
    ShowCharacterStatus(g(), CarriedTrapName(g()));
    return caller().TakeSent();
  }
};

TEST_F(ColourLayerScreensTest, TakingTheAddedSequencesOutGivesBackTheDoorsBytes) {
  const std::string door = Screens();
  ASSERT_GT(door.size(), 4000u);
  const std::string whole = Through({door});
  testing::CallerScreen expected(testing::CallerTerminal::kXterm);
  expected.FeedReceived(whole);
  EXPECT_EQ(expected.CellsInTerminalColours(), "");
  // Written in pieces of any size (an output buffer fills anywhere), the bytes still strip
  // back to the door's, and the caller sees the same screen.
  for (const std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                 std::size_t{64}, door.size()}) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < door.size(); at += size) pieces.push_back(door.substr(at, size));
    const std::string sent = Through(pieces);
    EXPECT_TRUE(OnlyColoursAdded(sent, door)) << size;
    testing::CallerScreen seen(testing::CallerTerminal::kXterm);
    seen.FeedReceived(sent);
    EXPECT_EQ(seen.Grid(), expected.Grid()) << size;
    EXPECT_EQ(seen.CellsInTerminalColours(), "") << size;
  }
  EXPECT_LT(whole.size(), door.size() + door.size() / 10) << "bytes added only where needed";
}

// A BBS's door: the port's stack is the colour layer alone, and the caller's keys pass as
// they are.
TEST(ColourLayerPortTest, ABbsDoorGetsColoursAndItsKeysAsTyped) {
  testing::PipePair pipes;
  StdioPort port(pipes.to_game[0], pipes.from_game[1]);
  port.SetWire(MakeWire({}));
  ASSERT_TRUE(port.Open());
  testing::SendAll(port, "\033[0m\033[2J\033[H\033[1;33mCastle");
  port.Flush();
  EXPECT_EQ(pipes.ReadSent(), "\033[0m" + kBg + "\033[2J\033[H\033[1;33mCastle");
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  ASSERT_EQ(write(pipes.to_game[1], all.data(), all.size()), 256);
  std::string got;
  while (got.size() < all.size() && port.ByteWaiting())
    got += static_cast<char>(port.ReceiveByte());
  EXPECT_EQ(got, all);
}

}  // namespace
}  // namespace morvek
