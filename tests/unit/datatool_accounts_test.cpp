// morvek-data accounts: the sysop lists the callers' accounts and approves, locks or deletes
// one, as the game's own log-in reads them.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "accounts_command.h"
#include "platform/files.h"
#include "session/accounts.h"
#include "support/game_fixture.h"
#include "support/tool_run.h"

namespace morvek::data {
namespace {

using Outcome = testing::ToolRun;

// Each call runs the whole command in this process with the given arguments, and the result
// carries the exit status and the text of both output streams.
Outcome Accounts(const std::vector<std::string>& args) {
  return testing::RunTool(RunAccountsCommand, args);
}

class AccountsCommandTest : public ::testing::Test {
 protected:
  // Tabs part the name, the password field, the count of wrong passwords and, when there is one, a
  // state word; Robin has none and so may play. The last two names differ only in the final s, the
  // near match that the listing has to point out.
  AccountsCommandTest() {
    dir_.WriteFile("game/accounts",
                   "# callers\nRobin\t$y$a\t0\nTuck\t$y$b\t4\twaiting\nMuch\t$y$c\t1\tlocked\n"
                   "Sir Robin of Locksley Hall\t$y$d\t0\nSir Robin of Locksley Halls\t$y$e\t0\n");
  }
  std::string Game() const { return (dir_.path() / "game").string(); }
  // Parses the file afresh on each call, so a check sees what the last command left on disk and
  // never an earlier state. The file must exist, because the read result is dereferenced
  // unchecked.
  AccountFile File() const {
    return ParseAccounts(*dir_.ReadFile("game/accounts"), "accounts");
  }
  testing::TempGameDir dir_;
};

TEST_F(AccountsCommandTest, ListsEveryAccountWithItsState) {
  const Outcome list = Accounts({Game()});
  EXPECT_EQ(list.status, 0) << list.err;
  std::istringstream lines(list.out);
  std::vector<std::string> rows;
  for (std::string row; std::getline(lines, row);) rows.push_back(row);
  // The file has six lines, but its comment line is no account and gets no row.
  ASSERT_EQ(rows.size(), 5u) << list.out;
  EXPECT_EQ(rows[0], "Robin                                plays    0 wrong passwords");
  EXPECT_EQ(rows[1], "Tuck                                 waiting  4 wrong passwords");
  // A count of one takes the singular, padded so that the columns still line up.
  EXPECT_EQ(rows[2], "Much                                 locked   1 wrong password");
  EXPECT_NE(rows[3].find("(the game takes it for Sir Robin of Locksley Halls"), std::string::npos);
  // The first argument may be the game directory or the accounts file itself, and without a verb
  // the command lists.
  EXPECT_EQ(Accounts({Game() + "/accounts", "list"}).out, list.out);
}

TEST_F(AccountsCommandTest, ApprovesLocksAndDeletes) {
  // The name is matched without regard to case, while the answer gives it as the file spells it.
  EXPECT_EQ(Accounts({Game(), "approve", "tuck"}).out, "Tuck: may play\n");
  EXPECT_EQ(File().Find("Tuck")->state, AccountState::kPlays);
  // Approval changes only the state: Tuck's four wrong passwords stay counted.
  EXPECT_EQ(File().Find("Tuck")->failures, 4);
  EXPECT_EQ(Accounts({Game(), "approve", "Much"}).status, 0);
  EXPECT_EQ(File().Find("Much")->state, AccountState::kPlays);
  EXPECT_EQ(Accounts({Game(), "lock", "Robin"}).status, 0);
  EXPECT_EQ(File().Find("Robin")->state, AccountState::kLocked);
  EXPECT_EQ(Accounts({Game(), "delete", "ROBIN"}).out, "Robin: deleted\n");
  EXPECT_EQ(File().Find("Robin"), nullptr);
  // Deleting Robin takes out his line alone; the comment above it is still the first line.
  EXPECT_EQ(File().lines[0].text, "# callers");

  // Robin was deleted just above, so a well-formed command now fails with status 1; the malformed
  // ones below give 2.
  const Outcome missing = Accounts({Game(), "approve", "Robin"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no account Robin"), std::string::npos);
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{}, {Game(), "approve"}, {Game(), "list", "Robin"},
        {Game(), "purge", "Robin"}}) {
    EXPECT_EQ(Accounts(wrong).status, 2);
  }
  // The lambda damages the file and then runs the command, so the result can be a const. A line
  // with a name and no further fields is refused by its line number.
  const Outcome damaged = [&] {
    dir_.WriteFile("game/accounts", "Robin\n");
    return Accounts({Game(), "lock", "Robin"});
  }();
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.err.find("account line 1"), std::string::npos) << damaged.err;
}

// Root works on the door account's file as that account: the file and the lock it makes
// stay the account's, so that the door can still write them.
TEST_F(AccountsCommandTest, RootWorksAsTheOwnerOfTheFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to change owners";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  // The directory changes hands too, because the owner has to create the lock file in it.
  for (const char* path : {"game", "game/accounts"}) {
    ASSERT_EQ(chown((dir_.path() / path).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  chmod((dir_.path() / "game/accounts").c_str(), 0600);
  // The temporary directory stays root's, so other users need the search bit to reach the game
  // directory inside it.
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  // The command runs in a child, so a change of user made there ends with it and this process
  // stays root for the checks and the clean-up.
  const pid_t child = fork();
  if (child == 0) {
    std::ostringstream out, err;
    // _exit leaves at once, without returning into the test runner or destroying the fixture,
    // whose directory the parent still needs.
    _exit(RunAccountsCommand({Game(), "approve", "Tuck"}, out, err));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The exit status means something only after a normal exit, so a death by signal has to be ruled
  // out first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(File().Find("Tuck")->state, AccountState::kPlays);
  for (const char* path : {"game/accounts", "game/accounts.lck"}) {
    struct stat st {};
    ASSERT_EQ(stat((dir_.path() / path).c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_uid, nobody->pw_uid) << path;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
  }
}

}  // namespace
}  // namespace morvek::data
