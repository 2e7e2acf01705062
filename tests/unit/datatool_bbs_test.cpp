// morvek-data bbs: the sysop lists, adds, changes and removes the BBSes that link over
// rlogin, and a damaged file or a bad line is refused with nothing changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "bbs_command.h"
#include "platform/linked_bbses.h"
#include "support/game_fixture.h"
#include "support/tool_run.h"

namespace morvek::data {
namespace {

using Outcome = testing::ToolRun;

class BbsCommandTest : public ::testing::Test {
 protected:
  // One comment and one board, with tabs between the tag, the addresses and the number of nodes.
  BbsCommandTest() { dir_.WriteFile("game/bbses", "# linked boards\nTST\t127.0.0.1\t4\n"); }

  Outcome Bbs(const std::vector<std::string>& args) { return testing::RunTool(RunBbsCommand, args); }
  std::string Game() const { return (dir_.path() / "game").string(); }
  // A missing file gives a marker text, so a comparison fails with a readable message instead of
  // dereferencing an empty result.
  std::string File() const { return dir_.ReadFile("game/bbses").value_or("<missing>"); }

  testing::TempGameDir dir_;
};

TEST_F(BbsCommandTest, AddsChangesListsAndRemoves) {
  // A mode set by hand, so that the check further down can tell whether rewriting the file kept
  // it.
  chmod((dir_.path() / "game/bbses").c_str(), 0640);
  EXPECT_EQ(Bbs({Game(), "add", "EGN", "198.51.100.7, 2001:db8::/64", "1"}).out, "EGN: added\n");
  // The tag matches TST without regard to case, so this is a change and not a second board. The
  // line keeps its place ahead of EGN but takes the new spelling, tst.
  EXPECT_EQ(Bbs({Game(), "add", "tst", "127.0.0.1,192.0.2.0/24", "2"}).out, "tst: changed\n");
  EXPECT_EQ(
      File(),
      "# linked boards\ntst\t127.0.0.1,192.0.2.0/24\t2\nEGN\t198.51.100.7, 2001:db8::/64\t1\n");
  // The path of the file serves as well as its directory, as the first argument.
  const Outcome list = Bbs({Game() + "/bbses", "list"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out,
            "tst        2 nodes  127.0.0.1,192.0.2.0/24\n"
            "EGN        1 node   198.51.100.7, 2001:db8::/64\n");
  EXPECT_EQ(Bbs({Game(), "remove", "TST"}).out, "tst: removed\n");
  EXPECT_EQ(File(), "# linked boards\nEGN\t198.51.100.7, 2001:db8::/64\t1\n");
  // The file keeps its mode through every change, and no temporary file stays beside it.
  struct stat st {};
  ASSERT_EQ(stat((dir_.path() / "game/bbses").c_str(), &st), 0);
  // The mask 07777 takes in the set-id and sticky bits as well as the permissions.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_.path() / "game")) {
    ++entries;
  }
  // Only the file itself may remain, so a leftover of any name would raise the count to two.
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(Bbs({Game(), "remove", "EGN"}).status, 0);
  // With EGN gone only the comment is left, and a file without boards lists normally.
  EXPECT_EQ(Bbs({Game()}).out, "no BBSes\n");
}

TEST_F(BbsCommandTest, RefusesABadLineADamagedFileAndAWrongCommandLine) {
  const std::string before = File();
  // Status 1 is for a well-formed command that is refused, for its values or for an unknown tag;
  // status 2 is for a wrong verb or number of arguments, answered with the usage.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"add", "T-S", "127.0.0.1", "1"}, 1, "letters and digits"},
      {{"add", "NEW", "bbs.example.org", "1"}, 1, "names are not taken"},
      {{"add", "NEW", "127.0.0.1", "100"}, 1, "0 to 99"},
      {{"remove", "NOPE"}, 1, "no BBS NOPE"},
      {{"add", "NEW", "127.0.0.1"}, 2, "usage"},
      {{"delete", "TST"}, 2, "usage"},
      {{"list", "TST"}, 2, "usage"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {Game()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome run = Bbs(args);
    EXPECT_EQ(run.status, c.status) << c.args[0];
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // Compared after every case, so a refusal that still rewrote the file shows up at the case
    // that did it.
    EXPECT_EQ(File(), before);
  }
  // The second line has blanks where the tabs belong. The first is sound, yet even removing TST
  // must fail, since a rewrite would have to carry the damaged line along.
  dir_.WriteFile("game/bbses", "TST\t127.0.0.1\t4\nEGN 198.51.100.7 1\n");
  for (const std::vector<std::string>& args : {std::vector<std::string>{Game()},
                                               {Game(), "add", "NEW", "::1", "1"},
                                               {Game(), "remove", "TST"}}) {
    const Outcome run = Bbs(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("line 2"), std::string::npos) << run.err;
  }
  EXPECT_EQ(File(), "TST\t127.0.0.1\t4\nEGN 198.51.100.7 1\n");
  // Without the file, the first BBS makes it.
  std::filesystem::remove(dir_.path() / "game/bbses");
  // Listing has to come first here: it fails while there is no file, and the add on the next line
  // creates one.
  EXPECT_EQ(Bbs({Game()}).status, 1);
  EXPECT_EQ(Bbs({Game(), "add", "TST", "127.0.0.1", "4"}).status, 0);
  EXPECT_EQ(File(), "TST\t127.0.0.1\t4\n");
}

}  // namespace
}  // namespace morvek::data
