// The daily news: adding items, the change of day and the paged display.
#include "messages/news.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "support/caller_screen.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

// Checks how news items are added, how a new day moves news.db to newsold.db, and how both files
// are shown in pages. The tests write the files with chosen date lines, call AddNews or ShowNews,
// and compare the files or search the sent text. The game's day is 07/03/96, so a news.db headed
// 06/03/96 sets off the move. Two tests fork a child to act as another node, and the two processes
// take turns through a lock on db/news.lck.
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // Stepping by one character counts overlapping hits too: "aa" occurs twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

class NewsTest : public testing::RemoteGameTest {
 protected:
  // The optional is dereferenced unchecked, so the file must exist; the missing-file test calls
  // ReadFile itself.
  std::string News() { return *dir_.ReadFile("db/news.db"); }
  std::string OldNews() { return *dir_.ReadFile("db/newsold.db"); }
};

TEST_F(NewsTest, AnItemIsAnEmptyLineAndItsText) {
  dir_.WriteFile("db/news.db", "07/03/96\r\n\v1\vbGame Reset on 07/03/96\r\n");
  AddNews(g(), "\v1\vwGRIMBLE has entered the castle!");
  AddNews(g(), "second");
  EXPECT_EQ(News(),
            "07/03/96\r\n\v1\vbGame Reset on 07/03/96\r\n"
            "\r\n\v1\vwGRIMBLE has entered the castle!\r\n"
            "\r\nsecond\r\n");
}

TEST_F(NewsTest, MissingNewsFileIsAFileErrorAndIsNotCreated) {
  EXPECT_THROW(AddNews(g(), "lost"), FileError);
  EXPECT_FALSE(dir_.ReadFile("db/news.db").has_value());
  dir_.WriteFile("db/newsold.db", "06/03/96\r\n");
  // An old file alone is not enough: showing the news needs news.db as well.
  EXPECT_THROW(ShowNews(g()), FileError);
}

// Another node adds an item while this one is moving the news at the change of day.
TEST_F(NewsTest, AnItemAddedDuringTheChangeOfDayIsKept) {
  dir_.WriteFile("db/news.db", "06/03/96\r\n");
  dir_.WriteFile("db/news.lck", "");
  const int mover = open((dir_.path() / "db/news.lck").c_str(), O_RDWR);
  ASSERT_GE(mover, 0);
  // Zeroed start and length make the lock cover the whole file, and open file description locks
  // require l_pid to be 0.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // This lock belongs to the open file description, not to the process, so it also holds off a
  // descriptor that AddNews opens for itself.
  ASSERT_EQ(fcntl(mover, F_OFD_SETLK, &lock), 0);

  int done[2];
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(done[0]);
    // The child inherits a copy of this descriptor. If it stayed open, the parent's close would
    // not release the lock, and the child would wait for a lock it was itself keeping alive.
    close(mover);
    try {
      AddNews(g(), "late item");
    } catch (const FileError&) {
      _exit(1);
    }
    (void)!write(done[1], "a", 1);
    // _exit skips the fixture's destructors and GoogleTest's own ending, which must run only in
    // the parent.
    _exit(0);
  }
  // With the parent's write end closed, a child that dies early gives end of file instead of
  // leaving the read below blocked.
  close(done[1]);
  pollfd p{done[0], POLLIN, 0};
  // Zero means 200 ms passed with no byte and no hang-up, so the child is still waiting for the
  // lock.
  EXPECT_EQ(poll(&p, 1, 200), 0) << "the item was added in the middle of the change of day";
  // The change of day replaces news.db, then lets the other node go on.
  g().files().WriteAll("db\\news.db", "07/03/96\r\n");
  close(mover);
  char c = 0;
  EXPECT_EQ(read(done[0], &c, 1), 1);
  close(done[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The item stands under the new date, so it was written after the replacement; written earlier,
  // it would have been overwritten.
  EXPECT_EQ(News(), "07/03/96\r\n\r\nlate item\r\n");
}

// Another node is adding an item when this one enters on a new day.
TEST_F(NewsTest, TheChangeOfDayWaitsForAnItemBeingAdded) {
  dir_.WriteFile("db/news.db", "06/03/96\r\n");
  dir_.WriteFile("db/newsold.db", "05/03/96\r\n");
  dir_.WriteFile("db/news.lck", "");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    const int adder = open((dir_.path() / "db/news.lck").c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (adder < 0 || fcntl(adder, F_OFD_SETLK, &lock) != 0) _exit(1);
    (void)!write(ready[1], "r", 1);
    // The child keeps the lock for 200 ms after signalling, so a ShowNews that did not wait would
    // move the file without the late item.
    usleep(200 * 1000);
    // The temporary stream closes at the end of this statement, which flushes the item before
    // _exit; the exit then drops the lock.
    std::ofstream(dir_.path() / "db/news.db", std::ios::binary | std::ios::app)
        << "\r\nlate item\r\n";
    _exit(0);
  }
  close(ready[1]);
  char c = 0;
  // Waits until the child holds the lock, so ShowNews cannot get there first. A child that failed
  // to lock exits without writing, and the read returns 0.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  caller().Type("\r");
  ShowNews(g());
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(OldNews(), "06/03/96\r\n\r\nlate item\r\n");
  EXPECT_EQ(News(), "07/03/96\r\n");
}

TEST_F(NewsTest, FirstEntryOfANewDayMovesTodaysNewsToTheOldFile) {
  const std::string yesterday = "06/03/96\r\n\r\nOld item one\r\n\r\nOld item two\r\n";
  dir_.WriteFile("db/news.db", yesterday);
  dir_.WriteFile("db/newsold.db", "05/03/96\r\n\r\nAncient item\r\n");
  caller().Type("\r");
  ShowNews(g());
  // The old file is replaced, not extended: the ancient item is gone, and yesterday's text arrives
  // unchanged with its date line.
  EXPECT_EQ(OldNews(), yesterday);
  EXPECT_EQ(News(), "07/03/96\r\n");

  const std::string seen = caller().sent();
  EXPECT_NE(seen.find("Old item one"), std::string::npos);
  EXPECT_NE(seen.find("Old item two"), std::string::npos);
  EXPECT_EQ(seen.find("Ancient item"), std::string::npos);
  EXPECT_EQ(seen.find("06/03/96"), std::string::npos);  // date lines are never shown
  EXPECT_EQ(seen.find("07/03/96"), std::string::npos);
  EXPECT_EQ(Occurrences(seen, "ENTER"), 1u);
}

TEST_F(NewsTest, SameDayShowsBothFilesAndChangesNothing) {
  const std::string old_news = "06/03/96\r\n\r\nYesterday's item\r\n";
  const std::string news = "07/03/96\r\n\r\nToday's item\r\n";
  dir_.WriteFile("db/newsold.db", old_news);
  dir_.WriteFile("db/news.db", news);
  caller().Type("x\r");
  ShowNews(g());
  EXPECT_EQ(OldNews(), old_news);
  EXPECT_EQ(News(), news);
  const std::string seen = caller().sent();
  const std::size_t old_at = seen.find("Yesterday's item");
  const std::size_t new_at = seen.find("Today's item");
  ASSERT_NE(old_at, std::string::npos);
  ASSERT_NE(new_at, std::string::npos);
  EXPECT_LT(old_at, new_at);
  EXPECT_EQ(caller().input().Pending(), 0u);  // waited for CR, past the other key
}

TEST_F(NewsTest, FortyItemsPauseEachTimeTheCursorReachesRow22) {
  std::string news = "07/03/96\r\n";
  for (int i = 1; i <= 40; ++i) news += "\r\nItem " + std::to_string(100 + i) + "\r\n";
  dir_.WriteFile("db/news.db", news);
  dir_.WriteFile("db/newsold.db", "06/03/96\r\n");
  caller().Type(std::string(5, '\r'));
  ShowNews(g());

  // The header takes rows 1-2, so 19 lines fill a page: 80 lines make four full pages, and
  // the final pause ends the display.
  const std::string seen = caller().sent();
  // Four pages of 19 lines take 76 of the 80 lines; the last 4 make the fifth page with the final
  // pause.
  EXPECT_EQ(Occurrences(seen, "ENTER"), 5u);
  EXPECT_EQ(Occurrences(seen, "News!"), 5u);
  EXPECT_EQ(Occurrences(seen, "\033[2J"), 5u);
  EXPECT_EQ(caller().input().Pending(), 0u);
  std::size_t at = 0;
  for (int i = 1; i <= 40; ++i) {
    // Each search starts from the previous hit, so this proves the order of the items as well as
    // their presence.
    at = seen.find("Item " + std::to_string(100 + i), at);
    ASSERT_NE(at, std::string::npos) << i;
  }
  // Item 110 is the 20th line: the first page pauses right after the 19th.
  const std::size_t first_pause = seen.find("ENTER");
  EXPECT_LT(seen.find("Item 109"), first_pause);
  EXPECT_GT(seen.find("Item 110"), first_pause);
}

// Every page of the news begins at the top of the caller's screen, on both kinds of
// terminal, after what the BBS left on it.
class NewsScreenTest : public NewsTest,
                       public ::testing::WithParamInterface<testing::CallerTerminal> {};

TEST_P(NewsScreenTest, EveryPageBeginsAtTheTop) {
  std::string news = "07/03/96\r\n";
  for (int i = 1; i <= 12; ++i) news += "\r\nItem " + std::to_string(100 + i) + "\r\n";
  dir_.WriteFile("db/news.db", news);
  dir_.WriteFile("db/newsold.db", "06/03/96\r\n");
  caller().Type("\r\r");
  ShowNews(g());
  const std::string sent = caller().sent();
  // Searching from the first pause skips the clear that opens page one.
  const std::size_t second_page = sent.find("\033[2J", sent.find("ENTER"));
  ASSERT_NE(second_page, std::string::npos);
  const struct {
    std::size_t end;
    int row;
    const char* item;
  } pages[] = {{second_page, 4, "Item 101"}, {sent.size(), 3, "Item 110"}};
  for (const auto& page : pages) {
    testing::CallerScreen seen(GetParam());
    seen.ShowBbsScreen();
    seen.Feed(sent.substr(0, page.end));
    EXPECT_EQ(seen.Row(1), std::string(37, ' ') + "News!");
    EXPECT_EQ(seen.Row(page.row), page.item) << seen.Grid();
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, NewsScreenTest, ::testing::ValuesIn(testing::kCallerTerminals),
                         ::testing::PrintToStringParamName());

TEST_F(NewsTest, HeaderAndPauseLineAreExact) {
  dir_.WriteFile("db/news.db", "07/03/96\r\n");
  dir_.WriteFile("db/newsold.db", "06/03/96\r\n");
  caller().Type("\r");
  ShowNews(g());
  // Row 1: the title; row 2: the rule; row 3 empty; row 4: the pause line, 79 columns.
  EXPECT_EQ(testing::LocalRow(screen(), 1), std::string(37, ' ') + "News!");
  const std::string dash = "\xC4";
  std::string rule = "\x1F ";
  for (int i = 0; i < 75; ++i) rule += dash;
  EXPECT_EQ(testing::LocalRow(screen(), 2), rule + " \x1F");
  std::string pause = "\x1E ";
  for (int i = 0; i < 34; ++i) pause += dash;
  // The literal is split because E is a hex digit and would otherwise be read as part of the \xB4
  // escape. The line adds up to 2 + 34 + 7 + 34 + 2 = 79 columns.
  pause +=
      "\xB4"
      "ENTER\xC3";
  for (int i = 0; i < 34; ++i) pause += dash;
  pause += " \x1E";
  EXPECT_EQ(pause.size(), 79u);
  EXPECT_EQ(testing::LocalRow(screen(), 4), pause);
}

}  // namespace
}  // namespace morvek
