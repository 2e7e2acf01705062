// Callers' accounts: the name rules, the account file, and the log-in over the caller's line.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "db/player_record.h"
#include "db/players.h"
#include "door/helpers.h"
#include "platform/files.h"
#include "platform/password.h"
#include "session/accounts.h"
#include "session/caller_state.h"
#include "support/game_fixture.h"
#include "session/exits.h"

namespace morvek {
namespace {

// Blanks at the ends are dropped and inner runs shrink to one before the length is judged: 35
// letters with two blanks on either side are 39 bytes typed, yet accepted. Control bytes are
// refused, among them the tab, which separates the fields of the account file.
TEST(AccountName, FollowsTheDropFilesRules) {
  const struct {
    std::string typed;
    std::optional<std::string> name;  // nullopt: refused
  } cases[] = {
      {"Robin", "Robin"},
      {"  Robin   of  Loxley ", "Robin of Loxley"},
      {std::string(35, 'N'), std::string(35, 'N')},
      {std::string(36, 'N'), std::nullopt},
      {"  " + std::string(35, 'N') + "  ", std::string(35, 'N')},
      {"", std::nullopt},
      {"    ", std::nullopt},
      {"Rob\x01in", std::nullopt},
      {"Rob\x1bin", std::nullopt},
      {"Rob\tin", std::nullopt},
      {"Robin\x7f", std::nullopt},
      {"Robin\xff", std::nullopt},
      {"Ren\x82", "Ren\x82"},  // CP437 é
  };
  for (const auto& c : cases) {
    // Every refusal must also fill in a reason, since the caller needs to be told why the name was
    // not taken.
    Text problem;
    const std::optional<Text> name = CleanAccountName(Text::Bytes(c.typed), problem);
    ASSERT_EQ(name.has_value(), c.name.has_value()) << '"' << c.typed << '"';
    if (name) {
      EXPECT_EQ(name->str(), *c.name);
    } else {
      EXPECT_FALSE(problem.empty()) << c.typed;
    }
  }
}

// Names are found without regard to case but only as a whole, so "Marian" does not find "Maid
// Marian". Format must give back the very bytes parsed, comment and blank line included, because
// the file is also edited by hand.
TEST(AccountFile, KeepsCommentsAndRoundTrips) {
  const std::string bytes = "# callers\n\nRobin\t$y$abc\t0\nMaid Marian\t$y$def\t4\n";
  AccountFile file = ParseAccounts(bytes, "accounts");
  ASSERT_NE(file.Find("robin"), nullptr);
  EXPECT_EQ(file.Find("ROBIN")->name, "Robin");
  EXPECT_EQ(file.Find("maid marian")->failures, 4);
  EXPECT_EQ(file.Find("Marian"), nullptr);
  EXPECT_EQ(file.Format(), bytes);
  // A hand-made line without the count reads as no failures.
  EXPECT_EQ(ParseAccounts("Tuck\t$y$x\n", "accounts").Find("Tuck")->failures, 0);
}

// Each input breaks one rule: no tab, an empty hash, a control byte in the name, a count that is
// no number, an empty name, a name with leading blanks. One bad line rejects the whole file, even
// when the line before it is good.
TEST(AccountFile, ADamagedLineStopsWithItsNumber) {
  for (const char* bytes : {"Robin\t$y$abc\t0\nno tab here\n", "Robin\t\t0\n", "Ro\x01\t$y$a\t0\n",
                            "Robin\t$y$a\tmany\n", "\t$y$a\t0\n", "  Robin\t$y$a\t0\n"}) {
    try {
      // The text is passed in directly; the path serves to name the file in the error.
      ParseAccounts(bytes, "/srv/morvek/accounts");
      // Reached only if the parser did not throw, which would otherwise let the case pass
      // unnoticed.
      ADD_FAILURE() << "accepted: " << bytes;
    } catch (const FileError& e) {
      EXPECT_EQ(e.path, "/srv/morvek/accounts");
      EXPECT_NE(e.operation.find("account line"), std::string::npos);
    }
  }
}

// The first two failures cost nothing. From the third on the delay is 2 to the power of failures
// minus 2: 3 gives 2 seconds, 6 gives 16, and 7 would give 32 but is capped at 30. The count of
// 100000 shows that the cap also holds where plain doubling would overflow.
TEST(AccountFile, RepeatedFailuresAreSlowed) {
  const int expected[] = {0, 0, 0, 2, 4, 8, 16, 30, 30};
  for (int failures = 0; failures < 9; ++failures) {
    EXPECT_EQ(FailureDelaySeconds(failures), expected[failures]) << failures;
  }
  EXPECT_EQ(FailureDelaySeconds(100000), 30);
}

// Two hashes of one password differ because of the salt, so a password can be checked only through
// PasswordMatches, never by comparing hashes.
TEST(Password, HashesAreYescryptAndSalted) {
  const auto a = HashPassword("sherwood");
  const auto b = HashPassword("sherwood");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->rfind("$y$", 0), 0u) << *a;
  EXPECT_NE(*a, *b);
  EXPECT_EQ(a->find("sherwood"), std::string::npos);
  EXPECT_TRUE(PasswordMatches("sherwood", *a));
  EXPECT_FALSE(PasswordMatches("Sherwood", *a));
  EXPECT_FALSE(PasswordMatches("", *a));
  // An empty stored hash, or one with a character put before it, matches no password, not even the
  // one it was made from.
  EXPECT_FALSE(PasswordMatches("sherwood", ""));
  EXPECT_FALSE(PasswordMatches("sherwood", "!" + *a));
  // The explicit length of 9 keeps the zero byte and the four letters after it; without it the
  // string would end at "sher".
  EXPECT_FALSE(PasswordMatches(std::string("sher\0wood", 9), *a));
}

// Starts with an empty players.db and no account file. Each test writes the accounts it needs, and
// leaving them out is a case of its own. Tests queue the caller's typing first, then run the
// log-in and look at what was sent and stored.
class CallerLogInTest : public testing::RemoteGameTest {
 protected:
  CallerLogInTest() { dir_.WriteFile("db/players.db", ""); }

  const std::string kFile = "accounts";

  void WriteAccounts(const std::string& bytes) { dir_.WriteFile(kFile, bytes); }
  std::string Accounts() { return dir_.ReadFile(kFile).value_or("<missing>"); }
  // An account with `password` and `failures`.
  std::string Line(const std::string& name, const std::string& password, int failures = 0) {
    return name + "\t" + *HashPassword(password) + "\t" + std::to_string(failures) + "\n";
  }
  // Searches everything sent to the caller so far, so it tells whether a text appeared but not
  // when.
  bool Sent(const std::string& part) { return caller().sent().find(part) != std::string::npos; }
  bool LogIn() { return CallerLogIn(g(), kFile); }
};

TEST_F(CallerLogInTest, ANewNameMakesAnAccount) {
  WriteAccounts("# callers of this game\n");
  // The name, then the password twice, since a new account asks for it again. The extra blanks in
  // the name must be gone from the login, the file and the drop file alike.
  caller().Type("  Maid   Marian \rgreenwood\rgreenwood\r");
  ASSERT_TRUE(LogIn()) << caller().sent();
  EXPECT_EQ(g().term.login.UserName.str(), "Maid Marian");
  EXPECT_EQ(g().term.login.alias.str(), "Maid Marian");
  EXPECT_TRUE(Sent("Account Maid Marian made."));
  // The password is echoed as stars and stored only as its hash.
  EXPECT_FALSE(Sent("greenwood"));
  // Nine stars, one for each letter of "greenwood".
  EXPECT_TRUE(Sent("*********"));
  const std::string file = Accounts();
  EXPECT_EQ(file.find("greenwood"), std::string::npos) << file;
  // Find returns a pointer, so the parsed file is kept in a variable while its entry is examined.
  AccountFile parsed = ParseAccounts(file, kFile);
  ASSERT_NE(parsed.Find("Maid Marian"), nullptr) << file;
  EXPECT_TRUE(PasswordMatches("greenwood", parsed.Find("Maid Marian")->hash));
  EXPECT_EQ(parsed.lines[0].text, "# callers of this game");
  // The drop file of the node carries the name, first name and the rest.
  const std::string drop = dir_.ReadFile("node/DORINFO1.DEF").value_or("");
  EXPECT_NE(drop.find("\r\nMaid\r\nMarian\r\n"), std::string::npos) << drop;
}

TEST_F(CallerLogInTest, RightAndWrongPasswords) {
  WriteAccounts(Line("Robin", "sherwood") + Line("Tuck", "friar"));
  // A wrong password, then the right one with the name in other letters.
  caller().Type("Robin\rsherwoo\rrobin\rsherwood\r");
  ASSERT_TRUE(LogIn()) << caller().sent();
  EXPECT_TRUE(Sent("Wrong name or password."));
  // The caller typed "robin" the second time; the login takes the spelling stored in the file.
  EXPECT_EQ(g().term.login.UserName.str(), "Robin");
  // The right password clears the count of wrong ones.
  EXPECT_EQ(ParseAccounts(Accounts(), kFile).Find("Robin")->failures, 0);
  // Updating Robin's count rewrites the file, and the other account must come through unharmed.
  EXPECT_TRUE(PasswordMatches("friar", ParseAccounts(Accounts(), kFile).Find("Tuck")->hash));
}

// Different kinds of failure share one limit of three tries, but only a wrong password for an
// existing account is written to the file. The new name whose passwords differed leaves no entry.
TEST_F(CallerLogInTest, ThreeFailedTriesEndTheCall) {
  WriteAccounts(Line("Robin", "sherwood"));
  const std::string before = Accounts();
  // A wrong password, two passwords that differ for a new name, an over-long name.
  caller().Type("Robin\rarrow\rLittle John\rstaff12\rstaff13\r" + std::string(40, 'X') + "\r");
  EXPECT_FALSE(LogIn());
  EXPECT_TRUE(Sent("The two passwords differ."));
  EXPECT_TRUE(Sent("A name has at most 35 characters."));
  EXPECT_TRUE(Sent("Three tries failed. Goodbye."));
  // All the typed input was used up, so the third try really was read before the call ended.
  EXPECT_EQ(caller().input().Pending(), 0u);
  AccountFile file = ParseAccounts(Accounts(), kFile);
  // One, not three: the later tries did not concern Robin.
  EXPECT_EQ(file.Find("Robin")->failures, 1);
  EXPECT_EQ(file.Find("Little John"), nullptr);
  EXPECT_EQ(file.Find("Robin")->hash, ParseAccounts(before, kFile).Find("Robin")->hash);
}

// Four earlier failures mean a wait of 4 seconds, and the right password does not avoid it. Only
// afterwards does the count return to 0.
TEST_F(CallerLogInTest, ANameWithEarlierFailuresWaitsBeforeItsCheck) {
  WriteAccounts(Line("Robin", "sherwood", 4));
  const Text start = ClockStampOf(clock().Now());
  caller().Type("Robin\rsherwood\r");
  ASSERT_TRUE(LogIn());
  EXPECT_TRUE(Sent("a wait of 4 seconds."));
  // The difference comes in minutes and is turned into seconds before the comparison.
  EXPECT_GE(MinutesBetween(start, ClockStampOf(clock().Now())) * 60.0, 4.0);
  EXPECT_EQ(ParseAccounts(Accounts(), kFile).Find("Robin")->failures, 0);
}

// The name belongs to a character in players.db but has no account. Creating one would hand the
// character to whoever typed the name first, so the log-in refuses and the account file stays
// empty.
TEST_F(CallerLogInTest, AnExistingCharactersNameIsNotGivenAway) {
  WriteAccounts("");
  PlayerRecord robin;
  InitPlayerRecord(g(), robin);
  robin.UserName = Text("Robin");
  AppendPlayerRecord(g().db(), robin);
  caller().Type("Robin\rsherwood\rsherwood\r");
  // The refusal leaves the caller free to try again; the hang-up after the last key ends the
  // log-in through ProgramExit.
  caller().HangUpWhenDone();
  EXPECT_THROW(LogIn(), ProgramExit);
  EXPECT_TRUE(Sent("Robin plays here already without an account"));
  EXPECT_EQ(Accounts(), "");
}

// A missing account file is a sysop's matter: the caller gets a general message, the console
// notice names the file, and the log-in returns false without creating one.
TEST_F(CallerLogInTest, NoAccountFileLetsNobodyIn) {
  caller().Type("Robin\rsherwood\rsherwood\r");
  EXPECT_FALSE(LogIn());
  EXPECT_TRUE(Sent("Callers cannot log in just now. Please tell the sysop."));
  EXPECT_EQ(Accounts(), "<missing>");
  const auto& notices = platform_.fake_console().notices();
  ASSERT_FALSE(notices.empty());
  EXPECT_NE(notices.back().find("No account file accounts"), std::string::npos);
}

// The line drops before Enter, so the half-typed password is not a try and Robin's count stays 0.
// The log speaks only of a caller, because the typed name was never proved.
TEST_F(CallerLogInTest, AHangUpAtThePasswordIsLoggedWithoutAName) {
  WriteAccounts(Line("Robin", "sherwood"));
  caller().Type("Robin\rsher");
  caller().HangUpWhenDone();
  EXPECT_THROW(LogIn(), ProgramExit);
  const std::string log = dir_.ReadFile("morvek.log").value_or("");
  EXPECT_NE(log.find("A caller at the log-in dropped carrier"), std::string::npos) << log;
  EXPECT_EQ(ParseAccounts(Accounts(), kFile).Find("Robin")->failures, 0);
}

}  // namespace
}  // namespace morvek
