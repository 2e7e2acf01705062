// Callers' accounts: the name rules, the account file, and the log-in over the caller's line.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "db/player_record.h"
#include "db/players.h"
#include "door/helpers.h"
#include "platform/files.h"
#include "platform/password.h"
#include "session/accounts.h"
#include "session/login_tally.h"
#include "support/filling_disk.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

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
      {"#Robin", std::nullopt},  // the file would keep it as a comment
      {"  # Robin", std::nullopt},
      {"Robin #1", "Robin #1"},
      {"Ren\x82", "Ren\x82"},  // CP437 é
  };
  for (const auto& c : cases) {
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

TEST(AccountFile, KeepsCommentsAndRoundTrips) {
  const std::string bytes =
      "# callers\n\nRobin\t$y$abc\t0\nMaid Marian\t$y$def\t4\nTuck\t$y$ghi\t0\twaiting\n"
      "Much\t$y$jkl\t999999\tlocked\n";
  AccountFile file = ParseAccounts(bytes, "accounts");
  ASSERT_NE(file.Find("robin"), nullptr);
  EXPECT_EQ(file.Find("ROBIN")->name, "Robin");
  EXPECT_EQ(file.Find("ROBIN")->state, AccountState::kPlays);
  EXPECT_EQ(file.Find("maid marian")->failures, 4);
  EXPECT_EQ(file.Find("Marian"), nullptr);
  EXPECT_EQ(file.Find("Tuck")->state, AccountState::kWaiting);
  EXPECT_EQ(file.Find("Much")->state, AccountState::kLocked);
  EXPECT_EQ(file.Find("Much")->failures, kMostFailures);
  EXPECT_EQ(file.Format(), bytes);
  // A hand-made line without the count reads as no failures.
  EXPECT_EQ(ParseAccounts("Tuck\t$y$x\n", "accounts").Find("Tuck")->failures, 0);
}

TEST(AccountFile, ADamagedLineStopsWithItsNumber) {
  for (const char* bytes : {"Robin\t$y$abc\t0\nno tab here\n", "Robin\t\t0\n", "Ro\x01\t$y$a\t0\n",
                            "Robin\t$y$a\tmany\n", "\t$y$a\t0\n", "  Robin\t$y$a\t0\n",
                            "Robin\t$y$a\t1000000\n", "Robin\t$y$a\t0\tasleep\n",
                            "Robin\t$y$a\t0\twaiting\tagain\n", "Robin\t$y$a\t\twaiting\n"}) {
    try {
      ParseAccounts(bytes, "/srv/morvek/accounts");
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

// Another node on the same game directory, with a caller of its own.
struct OtherNode {
  testing::FakePlatform platform;
  std::unique_ptr<Game> game = testing::MakeGame(platform, {.remote = true});
};

// Sets the clock that is behind to the other's reading: nodes share the machine's time.
void SameTime(testing::FakeClock& a, testing::FakeClock& b) {
  if (a.MsUntil(b.Now()) > 0) {
    a.Set(b.Now());
  } else {
    b.Set(a.Now());
  }
}

// The waits the log-in announced in `sent`, in seconds, in order.
std::vector<int> Waits(const std::string& sent) {
  const std::string wait = "a wait of ";
  std::vector<int> waits;
  for (std::size_t at = sent.find(wait); at != std::string::npos; at = sent.find(wait, at + 1)) {
    waits.push_back(std::stoi(sent.substr(at + wait.size())));
  }
  return waits;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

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
  bool Sent(const std::string& part) { return caller().sent().find(part) != std::string::npos; }
  bool LogIn() { return CallerLogIn(g(), kFile); }
  // The tally's record of `address` as the log-in would find it now.
  SourceRecord Source(const std::string& address) {
    const auto lock = LockAccounts(g().files(), kFile);
    LoginTally tally(g().files(), kFile + ".tally");
    return tally.Find(address, EpochMs(clock().Now()));
  }
  void StoreSource(const SourceRecord& r) {
    const auto lock = LockAccounts(g().files(), kFile);
    LoginTally(g().files(), kFile + ".tally").Store(r);
  }
};

TEST_F(CallerLogInTest, ANewNameMakesAnAccount) {
  WriteAccounts("# callers of this game\n");
  caller().Type("  Maid   Marian \rgreenwood\rgreenwood\r");
  ASSERT_TRUE(LogIn()) << caller().sent();
  EXPECT_EQ(g().term.login.UserName.str(), "Maid Marian");
  EXPECT_EQ(g().term.login.Alias.str(), "Maid Marian");
  EXPECT_TRUE(Sent("Account Maid Marian made."));
  // The password is echoed as stars and stored only as its hash.
  EXPECT_FALSE(Sent("greenwood"));
  EXPECT_TRUE(Sent("*********"));
  const std::string file = Accounts();
  EXPECT_EQ(file.find("greenwood"), std::string::npos) << file;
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

TEST_F(CallerLogInTest, ThreeFailedTriesEndTheCall) {
  WriteAccounts(Line("Robin", "sherwood"));
  const std::string before = Accounts();
  // A wrong password, a name the file would take for a comment, an over-long name.
  caller().Type("Robin\rarrow\r#Little John\r" + std::string(40, 'X') + "\r");
  EXPECT_FALSE(LogIn());
  EXPECT_TRUE(Sent("A name may not start with #."));
  EXPECT_TRUE(Sent("A name has at most 35 characters."));
  EXPECT_TRUE(Sent("Three tries failed. Goodbye."));
  EXPECT_EQ(caller().input().Pending(), 0u);
  AccountFile file = ParseAccounts(Accounts(), kFile);
  EXPECT_EQ(file.Find("Robin")->failures, 1);
  EXPECT_EQ(file.Find("Robin")->hash, ParseAccounts(before, kFile).Find("Robin")->hash);
  EXPECT_EQ(Accounts().find("Little John"), std::string::npos);
}

// A new password that is refused is asked for again, hidden as before: the caller is never
// sent back to "Name:", where what he types next (his password again) would show and make
// an account of that name.
TEST_F(CallerLogInTest, ARefusedNewPasswordIsAskedForAgain) {
  WriteAccounts("");
  caller().Type("Robin\rshort\rsherwood\rsherwoot\rsherwood\rsherwood\r");
  ASSERT_TRUE(LogIn()) << caller().sent();
  EXPECT_TRUE(Sent("A password has at least 6 characters."));
  EXPECT_TRUE(Sent("The two passwords differ."));
  EXPECT_TRUE(Sent("Account Robin made."));
  EXPECT_EQ(Count(caller().sent(), "Name: "), 1u);
  EXPECT_EQ(Count(caller().sent(), "New password: "), 3u);
  EXPECT_FALSE(Sent("sherwood"));
  EXPECT_TRUE(PasswordMatches("sherwood", ParseAccounts(Accounts(), kFile).Find("Robin")->hash));

  // Three refused in a row (one too long to be kept whole): back to the name, and that was
  // one of the call's tries.
  caller().TakeSent();
  caller().Type("Tuck\rfriar\r" + std::string(65, 'x') + "\rfriar12\rfriar13\rTuck\rfriar12\rfriar12\r");
  ASSERT_TRUE(LogIn()) << caller().sent();
  EXPECT_TRUE(Sent("A password has at most 64 characters."));
  EXPECT_EQ(Count(caller().sent(), "Name: "), 2u);
  EXPECT_EQ(Count(caller().sent(), "New password: "), 4u);
  EXPECT_TRUE(PasswordMatches("friar12", ParseAccounts(Accounts(), kFile).Find("Tuck")->hash));
}

// Passwords were once cut to 64 characters without a word; such an account still opens with
// the whole password its caller chose.
TEST_F(CallerLogInTest, AnAccountOfACutPasswordStillOpens) {
  const std::string chosen = "the sheriff of nottingham will never guess this one, said robin hood";
  ASSERT_GT(chosen.size(), 64u);
  WriteAccounts("Robin\t" + *HashPassword(chosen.substr(0, 64)) + "\t0\n");
  caller().Type("Robin\r" + chosen + "\r");
  EXPECT_TRUE(LogIn()) << caller().sent();
}

TEST_F(CallerLogInTest, TheCountOfWrongPasswordsStopsAtTheWidthOfItsField) {
  WriteAccounts(Line("Robin", "sherwood", kMostFailures));
  caller().Type("Robin\rarrows\r");
  caller().DropCarrierAfter(60 * 1000);  // at the next name, after the wait of 30 seconds
  EXPECT_EQ(RunCall(g(), [&] { LogIn(); }), LineEnd::kCarrierLoss);
  EXPECT_TRUE(Sent("Wrong name or password."));
  EXPECT_EQ(ParseAccounts(Accounts(), kFile).Find("Robin")->failures, kMostFailures);
}

// Wrong passwords from one address slow it down whatever names they are given for, on every
// node, while a caller from elsewhere is not slowed.
TEST_F(CallerLogInTest, WrongPasswordsFromOneAddressSlowItWhateverTheNames) {
  const struct {
    const char* name;
    const char* here;   // the address on this node
    const char* there;  // the same caller's address as the other node sees it
    const char* trusted;
    std::vector<int> waits;
  } cases[] = {
      {"one address, shown IPv4-mapped on the other node", "203.0.113.5", "::ffff:203.0.113.5", "",
       {2, 4, 8, 16, 30, 30}},
      {"callers the host cannot place: one source", "", "", "", {2, 4, 8, 16, 30, 30}},
      {"a network the sysop trusts", "203.0.113.5", "203.0.113.5", "203.0.113.0/24", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(kFile + ".tally");
    std::string accounts;
    for (int i = 0; i < 9; ++i) accounts += Line("Caller " + std::to_string(i), "sherwood");
    WriteAccounts(accounts);
    OtherNode other;
    for (Game* game : {&g(), other.game.get()}) {
      game->door_settings = DoorSettings();
      if (*c.trusted != 0) game->door_settings.trusted = {*ParseNetwork(c.trusted)};
    }
    platform_.SetCallerAddress(c.here);
    other.platform.SetCallerAddress(c.there);
    // Three calls of three wrong passwords, on nine names, taking turns on the two nodes.
    std::vector<int> waits;
    const LocalTime start = clock().Now();
    for (int call = 0; call < 3; ++call) {
      testing::FakePlatform& node = call % 2 == 0 ? platform_ : other.platform;
      SameTime(clock(), other.platform.fake_clock());
      std::string keys;
      for (int t = 0; t < 3; ++t) keys += "Caller " + std::to_string(3 * call + t) + "\rwrong12\r";
      node.caller().Type(keys);
      EXPECT_FALSE(CallerLogIn(call % 2 == 0 ? g() : *other.game, kFile));
      const std::vector<int> these = Waits(node.caller().TakeSent());
      waits.insert(waits.end(), these.begin(), these.end());
    }
    EXPECT_EQ(waits, c.waits);
    SameTime(clock(), other.platform.fake_clock());
    int waited = 0;
    for (int w : c.waits) waited += w;
    EXPECT_GE(MsBetween(start, clock().Now()), waited * 1000);
    // Each name has had one wrong password only.
    EXPECT_EQ(ParseAccounts(Accounts(), kFile).Find("Caller 8")->failures, 1);

    // A caller from another address is not slowed, and his right password lets him in.
    platform_.SetCallerAddress("198.51.100.7");
    caller().Type("Caller 0\rwrong12\rCaller 1\rsherwood\r");
    EXPECT_TRUE(LogIn());
    EXPECT_EQ(Waits(caller().TakeSent()), std::vector<int>{});
  }
}

// Two nodes given wrong passwords from one address at the same moment check them one after
// the other, so that more nodes give a guesser no more tries; one whose turn would be more
// than two minutes away is turned away.
TEST_F(CallerLogInTest, NodesTakeOneAddresssTriesInTurn) {
  WriteAccounts(Line("Robin", "sherwood") + Line("Tuck", "friar12"));
  platform_.SetCallerAddress("203.0.113.5");
  SourceRecord earlier = Source("203.0.113.5");
  earlier.failures = 5;  // 8 seconds before each check
  earlier.last_failure_ms = EpochMs(clock().Now());
  StoreSource(earlier);
  OtherNode other;
  other.platform.SetCallerAddress("203.0.113.5");
  SameTime(clock(), other.platform.fake_clock());

  caller().Type("Robin\rsherwood\r");
  ASSERT_TRUE(LogIn());
  other.platform.caller().Type("Tuck\rfriar12\r");
  ASSERT_TRUE(CallerLogIn(*other.game, kFile));
  EXPECT_EQ(Waits(caller().TakeSent()), std::vector<int>{8});
  EXPECT_EQ(Waits(other.platform.caller().TakeSent()), std::vector<int>{16});

  SourceRecord busy = Source("203.0.113.5");
  busy.last_check_ms = EpochMs(clock().Now()) + 115 * 1000;
  StoreSource(busy);
  caller().Type("Robin\rsherwood\r");
  caller().HangUpWhenDone();
  EXPECT_EQ(RunCall(g(), [&] { LogIn(); }), LineEnd::kCarrierLoss);
  EXPECT_TRUE(Sent("Too many tries come from your address just now. Please call again later."));
  EXPECT_EQ(Waits(caller().sent()), std::vector<int>{});
}

// With the disk full the name's count cannot be written and the call stops on the error, but
// the address's count is kept in place, and slows the tries that follow.
TEST_F(CallerLogInTest, AFullDiskStillCountsTheAddresssWrongPasswords) {
  WriteAccounts(Line("Robin", "sherwood"));
  const std::string accounts = Accounts();
  testing::FillingDisk disk;
  platform_.UseDiskWrites(&disk);
  platform_.SetCallerAddress("203.0.113.5");
  caller().Type("Robin\rsherwood\r");
  ASSERT_TRUE(LogIn());  // the tally is made with the first call
  disk.FillAt(0, false);
  EXPECT_THROW(g().files().Append("news of the day", "x"), FileError);  // the disk fills up
  for (int call = 0; call < 4; ++call) {
    SCOPED_TRACE(call);
    caller().Type("Robin\rwrong12\r");
    EXPECT_THROW(LogIn(), FileError);
    EXPECT_EQ(Waits(caller().TakeSent()), call < 3 ? std::vector<int>{} : std::vector<int>{2});
  }
  EXPECT_TRUE(disk.full());
  EXPECT_EQ(Accounts(), accounts);
  EXPECT_EQ(Source("203.0.113.5").failures, 4u);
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

TEST_F(CallerLogInTest, AnExistingCharactersNameIsNotGivenAway) {
  WriteAccounts("");
  PlayerRecord robin;
  InitPlayerRecord(g(), robin);
  robin.UserName = Text("Robin");
  AppendPlayerRecord(g().db(), robin);
  caller().Type("Robin\rsherwood\rsherwood\r");
  caller().HangUpWhenDone();
  EXPECT_EQ(RunCall(g(), [&] { LogIn(); }), LineEnd::kCarrierLoss);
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

TEST_F(CallerLogInTest, AHangUpAtThePasswordIsLoggedWithoutAName) {
  WriteAccounts(Line("Robin", "sherwood"));
  caller().Type("Robin\rsher");
  caller().HangUpWhenDone();
  EXPECT_EQ(RunCall(g(), [&] { LogIn(); }), LineEnd::kCarrierLoss);
  const std::string log = dir_.ReadFile("morvek.log").value_or("");
  EXPECT_NE(log.find("A caller at the log-in dropped carrier"), std::string::npos) << log;
  EXPECT_EQ(ParseAccounts(Accounts(), kFile).Find("Robin")->failures, 0);
}

// An address makes a few accounts at once and one more each time an hour's share has
// passed; other addresses and trusted ones are not held to its count.
TEST_F(CallerLogInTest, OneAddressMakesAFewAccountsAnHour) {
  WriteAccounts("");
  platform_.SetCallerAddress("203.0.113.5");
  // A new account of `name` is made, or refused before its password (and then asked for
  // three times, which ends the call).
  const auto make = [&](testing::FakePlatform& node, Game& game, const std::string& name,
                        bool made) {
    SCOPED_TRACE(name);
    node.caller().TakeSent();
    node.caller().Type(made ? name + "\rsherwood\rsherwood\r" : name + "\r" + name + "\r" + name + "\r");
    EXPECT_EQ(CallerLogIn(game, kFile), made);
    EXPECT_EQ(node.caller().input().Pending(), 0u);
    EXPECT_EQ(ParseAccounts(Accounts(), kFile).Find(name) != nullptr, made);
  };
  for (int i = 0; i < 3; ++i) make(platform_, g(), "Caller " + std::to_string(i), true);
  make(platform_, g(), "Caller 3", false);
  EXPECT_TRUE(Sent("No more new accounts can be made from your address just now."));

  OtherNode other;
  other.platform.SetCallerAddress("198.51.100.7");
  make(other.platform, *other.game, "Someone Else", true);

  clock().AdvanceMinutes(20);
  make(platform_, g(), "Caller 3", true);
  make(platform_, g(), "Caller 4", false);

  g().door_settings.trusted = {*ParseNetwork("203.0.113.0/24")};
  make(platform_, g(), "Caller 4", true);

  // None at all: the sysop makes the accounts.
  other.game->door_settings.new_accounts_per_hour = 0;
  make(other.platform, *other.game, "Nobody New", false);
}

// With the sysop's approval required, a new account waits for it: its caller is told, and
// comes in once the sysop has approved it; a locked account is turned away.
TEST_F(CallerLogInTest, NewAccountsWaitForTheSysopWhenHeSaysSo) {
  WriteAccounts("");
  g().door_settings.approve_new_accounts = true;
  caller().Type("Robin\rsherwood\rsherwood\r");
  EXPECT_FALSE(LogIn());
  EXPECT_TRUE(Sent("Account Robin made."));
  EXPECT_TRUE(Sent("It waits for the sysop's approval: please call again once he has given it."));
  EXPECT_NE(Accounts().find("\t0\twaiting\n"), std::string::npos) << Accounts();

  const auto again = [&](const std::string& password) {
    caller().TakeSent();
    caller().Type("Robin\r" + password + "\r");
    return LogIn();
  };
  EXPECT_FALSE(again("sherwood"));
  EXPECT_TRUE(Sent("Your account waits for the sysop's approval. Please call again later."));
  EXPECT_EQ(Count(caller().sent(), "Name: "), 1u) << "the call ends there";

  EXPECT_EQ(ChangeAccount(g().files(), kFile, "robin", AccountChange::kApprove), "Robin");
  EXPECT_TRUE(again("sherwood"));
  EXPECT_TRUE(ChangeAccount(g().files(), kFile, "Robin", AccountChange::kLock).has_value());
  EXPECT_FALSE(again("sherwood"));
  EXPECT_TRUE(Sent("Your account is locked. Please ask the sysop."));
  EXPECT_TRUE(ChangeAccount(g().files(), kFile, "Robin", AccountChange::kDelete).has_value());
  EXPECT_EQ(Accounts(), "");
  EXPECT_FALSE(ChangeAccount(g().files(), kFile, "Robin", AccountChange::kApprove).has_value());
}

// The player record keeps 25 characters of a caller's name: accounts must differ in those,
// or two of them reach one character.
TEST_F(CallerLogInTest, AccountsDifferInTheNameThePlayerRecordKeeps) {
  const std::string elder = "Sir Robin of Locksley Hall";     // 26 characters
  const std::string younger = "Sir Robin of Locksley Halls";  // the same first 25
  WriteAccounts(Line(elder, "sherwood"));
  caller().Type(younger + "\rsir robin of locksley hal\rSir Robin of Locksley Ha\rgreenwood\rgreenwood\r");
  ASSERT_TRUE(LogIn()) << caller().sent();
  EXPECT_TRUE(Sent("A new name has at most 25 characters."));
  EXPECT_TRUE(Sent("The name sir robin of locksley hal is too like another account's."));
  EXPECT_TRUE(Sent("Account Sir Robin of Locksley Ha made."));

  // A file from before the rule with two such accounts: neither is let in to the character
  // they would share, and the sysop is told which.
  PlayerRecord character;
  InitPlayerRecord(g(), character);
  character.UserName = Text::Bytes(elder);
  character.CharacterName = Text("ELDER");
  AppendPlayerRecord(g().db(), character);
  WriteAccounts(Line(elder, "sherwood") + Line(younger, "greenwood"));
  for (const auto& [name, password] : {std::pair{elder, "sherwood"}, std::pair{younger, "greenwood"}}) {
    caller().TakeSent();
    caller().Type(name + "\r" + password + "\r");
    EXPECT_FALSE(LogIn()) << name;
    EXPECT_TRUE(Sent("The game cannot tell your account from another one. Please ask the sysop."));
    EXPECT_EQ(g().term.login.UserName.str(), "A caller at the log-in");
  }
  const auto& notices = platform_.fake_console().notices();
  ASSERT_FALSE(notices.empty());
  EXPECT_NE(notices.back().find("share their first 25 characters"), std::string::npos);
}

// The account file may be a link (to a file kept elsewhere): it stays a link, and the lock
// and the tally lie beside the file it leads to.
TEST_F(CallerLogInTest, ALinkedAccountFileStaysALink) {
  namespace fs = std::filesystem;
  dir_.WriteFile("kept/accounts", Line("Robin", "sherwood"));
  fs::create_symlink("kept/accounts", kFile);
  caller().Type("Maid Marian\rgreenwood\rgreenwood\r");
  ASSERT_TRUE(LogIn()) << caller().sent();
  EXPECT_TRUE(fs::is_symlink(kFile));
  const AccountFile file = ParseAccounts(*dir_.ReadFile("kept/accounts"), "kept/accounts");
  EXPECT_EQ(file.lines.size(), 2u);
  EXPECT_TRUE(fs::exists("kept/accounts.lck"));
  EXPECT_TRUE(fs::exists("kept/accounts.tally"));
  EXPECT_FALSE(fs::exists("accounts.lck"));
  EXPECT_FALSE(fs::exists("accounts.tally"));
}

}  // namespace
}  // namespace morvek
