// The default full screens, typed by the game to a caller with an 80 x 25 terminal: every
// page stands on the screen line for line as its source has it (nothing wraps past column
// 80, nothing scrolls off the top), and the key table of the instructions lines up.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "door/screenfile.h"
#include "game_files.h"
#include "screen_source.h"
#include "session/game.h"
#include "support/caller_screen.h"
#include "support/game_fixture.h"

namespace morvek::data {
namespace {

namespace fs = std::filesystem;

std::string ReadSource(const std::string& name) {
  std::ifstream in(fs::path(MORVEK_CONTENT_SOURCE_DIR) / "ansi" / name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The pages of a screen source as the caller should see them: markup left out, CP437,
// trailing blanks removed.
std::vector<std::vector<std::string>> ExpectedPages(const std::string& source) {
  std::vector<std::vector<std::string>> pages(1);
  std::istringstream lines(source);
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "{page}") {
      pages.emplace_back();
      continue;
    }
    std::string plain;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line.compare(i, 2, "{{") == 0) {
        plain += '{';
        ++i;
      } else if (line[i] == '{') {
        i = line.find('}', i);
      } else {
        plain += line[i];
      }
    }
    const Text cp437 = Text::FromUtf8(plain);
    std::string row(cp437.view());
    row.erase(row.find_last_not_of(' ') + 1);
    pages.back().push_back(row);
  }
  return pages;
}

class DefaultScreens : public testing::RemoteGameTest {
 protected:
  void SetUp() override {
    const fs::path out = dir_.path() / "compiled";
    ASSERT_TRUE(CompileContent(MORVEK_CONTENT_SOURCE_DIR, out.string()).empty());
    for (const auto& entry : fs::directory_iterator(out / kAnsiDir)) {
      const std::string name = entry.path().filename().string();
      if (KindOfScreen(name) == ScreenKind::kPanel) continue;
      names_.push_back(name);
      fs::copy_file(entry.path(), dir_.path() / "ansi" / name,
                    fs::copy_options::overwrite_existing);
    }
    std::sort(names_.begin(), names_.end());
  }

  // Shows `name` as the game does and returns the caller's screen at each pause (and at the
  // end), one row per entry of each page.
  std::vector<std::vector<std::string>> Typed(const std::string& name) {
    const Text path = g().config.AnsiPath.text() + Text::FromUtf8(name);
    auto terminal = std::make_shared<testing::CallerScreen>();
    std::vector<std::vector<std::string>> shots;
    const auto shot = [&] {
      std::vector<std::string> rows;
      for (int row = 1; row <= testing::CallerScreen::kRows; ++row) {
        rows.push_back(terminal->Row(row));
      }
      shots.push_back(rows);
    };
    if (KindOfScreen(name) == ScreenKind::kDeath) {
      ShowTextFile(g().term, path, 23);
      terminal->Feed(caller().TakeSent());
      shot();
      return shots;
    }
    // The screen is taken at each page's pause, and the caller answers ENTER; the last
    // prompt, in colour, is answered too and the screen taken once the file is out.
    std::function<void()> at_pause = [&] {
      terminal->Feed(caller().TakeSent());
      shot();
      caller().Type("\r");
      caller().WhenSent("[ENTER]", at_pause);
    };
    caller().WhenSent("[ENTER]", at_pause);
    caller().WhenSent("ENTER\033[0m\033[34m]", [&] { caller().Type("\r"); });
    ShowScreenAndWait(g().term, path);
    terminal->Feed(caller().TakeSent());
    shot();
    return shots;
  }

  std::vector<std::string> names_;
};

TEST_F(DefaultScreens, EveryPageStandsLineForLine) {
  EXPECT_EQ(names_.size(), 7u);  // title1, title2, story, instruct, winners, tdead, ydead
  for (const std::string& name : names_) {
    SCOPED_TRACE(name);
    std::string source_name = name.substr(0, name.size() - 4) + ".txt";
    const auto expected = ExpectedPages(ReadSource(source_name));
    const auto shots = Typed(name);
    ASSERT_EQ(shots.size(), expected.size());
    for (std::size_t p = 0; p < expected.size(); ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      ASSERT_LE(expected[p].size(), 23u);
      for (std::size_t row = 0; row < expected[p].size(); ++row) {
        EXPECT_EQ(shots[p][row], expected[p][row]) << "row " << row + 1;
      }
      for (const std::string& row : shots[p]) EXPECT_LE(row.size(), 80u);
    }
  }
}

// Every description of the key table on the first page of the instructions, continuation
// lines included, starts in the same column.
TEST_F(DefaultScreens, TheInstructionsKeyTableLinesUp) {
  const auto shots = Typed("instruct.ans");
  ASSERT_FALSE(shots.empty());
  const std::vector<std::string>& page = shots[0];
  std::size_t first = 0;
  while (first < page.size() && page[first].find("The keys") == std::string::npos) ++first;
  ASSERT_LT(first, page.size());
  std::vector<std::size_t> columns;
  for (std::size_t row = first + 1; row < page.size(); ++row) {
    const std::string& line = page[row];
    if (line.empty() || line.find("ENTER") != std::string::npos) continue;
    // The description follows the first run of two or more blanks after the key; a
    // continuation line has only the blanks.
    std::size_t at = line.find_first_not_of(' ');
    const std::size_t gap = line.find("  ", at);
    if (at >= 5 && at < 10 && gap != std::string::npos) at = line.find_first_not_of(' ', gap);
    columns.push_back(at + 1);
  }
  ASSERT_GE(columns.size(), 8u);
  for (const std::size_t column : columns) EXPECT_EQ(column, columns.front());
}

}  // namespace
}  // namespace morvek::data
