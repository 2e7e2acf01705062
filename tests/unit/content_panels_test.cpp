// The default side-panel pictures, shown by the level screen as the game shows them, leave
// the panel's border, the map and the legend as they were, on the caller's screen and on the
// sysop's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commands.h"
#include "game_files.h"
#include "screen_source.h"
#include "session/game.h"
#include "support/caller_screen.h"
#include "support/game_fixture.h"
#include "view/levelscreen.h"

namespace morvek::data {
namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kSide = 0xB3;  // │

class DefaultPanels : public testing::RemoteGameTest {};

TEST_F(DefaultPanels, StayInsideThePanel) {
  const fs::path out = dir_.path() / "compiled";
  // Compiled beside the fixture's own files, so each panel can be copied into its ansi directory
  // one at a time below.
  ASSERT_TRUE(CompileContent(MORVEK_CONTENT_SOURCE_DIR, out.string()).empty());
  int panels = 0;
  for (const auto& entry : fs::directory_iterator(out / kAnsiDir)) {
    const std::string name = entry.path().filename().string();
    if (KindOfScreen(name) != ScreenKind::kPanel) continue;
    SCOPED_TRACE(name);
    ++panels;
    fs::copy_file(entry.path(), dir_.path() / "ansi" / name, fs::copy_options::overwrite_existing);

    g().caller.CurrentPlayer.CharacterName = Text("Tester");
    DrawLevelScreen(g());
    testing::CallerScreen before;
    before.Feed(caller().sent());
    ShowPanel(g(), Text::Bytes(name));
    testing::CallerScreen after;
    // sent() left the level screen's bytes in place, so this screen replays them with the panel on
    // top; TakeSent then empties the buffer for the next panel.
    after.Feed(caller().TakeSent());

    bool drew_something = false;
    for (int row = 1; row <= 12; ++row) {
      for (int col = 1; col <= testing::CallerScreen::kColumns; ++col) {
        // The border is columns 1 and 30, rows 1 and 12: column 29 of row 5 may change, column 30
        // may not.
        const bool inside = row >= 2 && row <= 11 && col >= 2 && col <= 29;
        if (inside) {
          drew_something = drew_something || after.At(col, row) != ' ';
          continue;
        }
        ASSERT_EQ(after.At(col, row), before.At(col, row)) << "column " << col << ", row " << row;
      }
      // Comparing the two screens alone would also pass if both lacked the border.
      if (row >= 2 && row <= 11) {
        EXPECT_EQ(after.At(1, row), kSide);
        EXPECT_EQ(after.At(30, row), kSide);
        const std::string local = testing::LocalRow(screen(), row);
        ASSERT_GE(local.size(), 30u);
        // The string counts from 0, so index 29 is column 30; the cast keeps a signed char from
        // turning 0xB3 negative.
        EXPECT_EQ(static_cast<std::uint8_t>(local[0]), kSide);
        EXPECT_EQ(static_cast<std::uint8_t>(local[29]), kSide);
      }
    }
    EXPECT_TRUE(drew_something);
  }
  // Without the count, a directory with no panels would pass unchecked.
  EXPECT_EQ(panels, 22);
}

}  // namespace
}  // namespace morvek::data
