// The log file and the two abnormal exits.
#include <gtest/gtest.h>

#include "session/log.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

using testing::LocalRow;

class LogTest : public testing::RemoteGameTest {};

TEST_F(LogTest, HeaderOnFirstWriteOnly) {
  WriteLog(g(), "first");
  // The clock moves to the next day so that a header written again, or rewritten, would show the
  // date 08/03/96.
  clock().Set({1996, 3, 8, 11, 0, 0, 0});
  WriteLog(g(), "second");
  EXPECT_EQ(dir_.ReadFile("morvek.log").value_or(""),
            "+ Log file reset on 07/03/96\r\n\r\nfirst\r\nsecond\r\n");
}

// Each line end reaches its exit at the session's top, with the caller's name.
TEST_F(LogTest, TheTwoExits) {
  const struct {
    LineEnd end;
    const char* line;
    const char* box[3];
  } cases[] = {
      {LineEnd::kCarrierLoss,
       "Jo Tester dropped carrier at  9:05 on 07/03/96",
       {"┌─────────────────┐", "│ TERMINATED CALL │", "└─────────────────┘"}},
      {LineEnd::kTimeOut,
       "Jo Tester timed out at  9:05 on 07/03/96",
       {"┌──────────────┐", "│ TIME RAN OUT │", "└──────────────┘"}},
  };
  for (const auto& c : cases) {
    // The log already has content, so the exit must append its line without a header. Rewriting it
    // for each case also removes the previous case's line.
    dir_.WriteFile("morvek.log", "old\r\n");
    screen().ClearWindow();
    clock().Set({1996, 3, 7, 9, 5, 0, 0});
    // RunCall hands back the end that EndLine raised, once the log line and the box have been
    // written.
    EXPECT_EQ(RunCall(g(), [&] { EndLine(c.end); }), c.end);
    EXPECT_EQ(dir_.ReadFile("morvek.log").value_or(""), std::string("old\r\n") + c.line + "\r\n");
    for (int i = 0; i < 3; ++i) {
      const std::string want = Text::FromUtf8(c.box[i]).str();
      // Both boxes start at column 30, after 29 spaces, though one is 19 wide and the other 16.
      EXPECT_EQ(LocalRow(screen(), 9 + i), std::string(29, ' ') + want);
    }
    const auto& notices = platform_.fake_console().notices();
    ASSERT_GE(notices.size(), 3u);
    // Notices pile up over the cases, so the box's middle line is counted from the end; the size
    // check above keeps that index in range.
    EXPECT_EQ(notices[notices.size() - 2], Text::FromUtf8(c.box[1]).str());
    EXPECT_EQ(caller().sent(), "");  // the caller is shown nothing
  }
}

// With no name the line still keeps the space that would follow one, so it begins with a blank.
TEST_F(LogTest, NamelessTimeOut) {
  EndOnTimeout(g(), {});
  EXPECT_EQ(dir_.ReadFile("morvek.log").value_or(""),
            "+ Log file reset on 07/03/96\r\n\r\n timed out at 10:00 on 07/03/96\r\n");
}

}  // namespace
}  // namespace morvek
