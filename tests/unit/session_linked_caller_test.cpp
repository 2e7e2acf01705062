// Callers linked from other BBSes over rlogin: what each handshake must do, from its bytes
// to the caller let in under his tagged name or turned away with a line on his screen and
// the reason in the sysop's log; and the character he makes carries his BBS's tag.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linked_bbses.h"
#include "platform/rlogin_handshake.h"
#include "session/linked_caller.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

// The client's bytes, with the terminal type "ansi-bbs/38400" unless given.
std::string Handshake(const std::string& server_user,
                      const std::string& terminal = "ansi-bbs/38400") {
  return std::string(1, '\0') + "bbsuser" + '\0' + server_user + '\0' + terminal + '\0';
}

std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

class LinkedCallerTest : public ::testing::Test {
 protected:
  LinkedCallerTest() {
    dir_.WriteFile("db/players.db", "");
    dir_.WriteFile("bbses",
                   "# BBSes that link here\n"
                   "TST\t127.0.0.1, 192.0.2.0/24\t2\n"
                   "TS\t198.51.100.7\t1\n"
                   "EGN\t::1\t1\n");
  }

  testing::TempGameDir dir_;
};

std::string Notices(testing::FakePlatform& platform) {
  std::string all;
  for (const std::string& n : platform.fake_console().notices()) all += n + "\n";
  return all;
}

// Each row is one call on a node of its own: its bytes go through the handshake's reader as
// they would come, and a whole handshake then through the game's admission, on a listener
// of every BBS or of one (`link`). This machine's addresses are the loopback ones and
// 192.0.2.1.
TEST_F(LinkedCallerTest, EachHandshakeIsTakenOrRefusedWithItsReason) {
  const auto files = MakePosixFiles();
  const LinkedBbs tst = *ParseLinkedBbses(*dir_.ReadFile("bbses"), "bbses").Find("TST");
  const std::string not_linked = "This BBS is not linked to the game here. Please tell your sysop.";
  const std::string tunnel_refused =
      "a link of TST from this machine (a tunnel) is taken only on a listener of its own "
      "(morvek-door --rlogin --link TST)";
  const struct {
    const char* name;
    std::string bytes;
    std::string address;
    std::string link;       // the one BBS the listener serves (--link), or none
    bool trust_local;       // --trust-local-links
    int held;               // nodes of TST that other callers hold already
    std::string user_name;  // the name he plays as; empty when refused
    std::string screen;     // what a refused caller reads
    std::string log;        // a part of the log's line
  } cases[] = {
      {"the tag without brackets", Handshake("TSTRobin Hood"), "192.0.2.9", "", false, 0,
       "TST:Robin Hood", "", "TST:Robin Hood linked from 192.0.2.9"},
      {"the longest tag that may call from there", Handshake("TSTROBIN"), "198.51.100.7", "", false,
       0, "TS:TROBIN", "", "TS:TROBIN linked"},
      {"another game's code", Handshake("[TST]Robin", "xtrn=LORD"), "192.0.2.9", "", false, 0, "",
       "There is no game LORD here. Please tell your sysop.", "asks for the game LORD"},
      {"an unknown tag", Handshake("[XYZ]Robin"), "192.0.2.9", "", false, 0, "", not_linked,
       "no BBS of the tag XYZ"},
      {"no listed tag at all", Handshake("Robin Hood"), "192.0.2.9", "", false, 0, "", not_linked,
       "begins with no listed tag"},
      {"a wrong address", Handshake("[TST]Robin"), "203.0.113.5", "", false, 0, "", not_linked,
       "from 203.0.113.5 refused: TST may link from 127.0.0.1, 192.0.2.0/24 only"},
      {"an address the host cannot show", Handshake("TSTRobin"), "", "", false, 0, "", not_linked,
       "from an unknown address refused: TST may link"},
      {"a BBS at its node limit", Handshake("[TST]Robin"), "192.0.2.9", "", false, 2, "",
       "Every node of your BBS is in use here, please call again later.",
       "every one of the 2 nodes of TST is in use"},
      // Links from this machine: every tunnel's, whichever BBS holds it.
      {"a tunnel on a listener of every BBS", Handshake("[TST]Robin"), "127.0.0.1", "", false, 0,
       "", not_linked, "A link from 127.0.0.1 refused: " + tunnel_refused},
      {"a tunnel to this machine's own address", Handshake("TSTRobin"), "192.0.2.1", "", false, 0,
       "", not_linked, tunnel_refused},
      {"a tunnel where the sysop trusts this machine", Handshake("[TST]Robin"), "127.0.0.1", "",
       true, 0, "TST:Robin", "", "TST:Robin linked from 127.0.0.1"},
      {"a tunnel on its BBS's own listener", Handshake("[TST]Robin Hood"), "127.0.0.1", "TST",
       false, 0, "TST:Robin Hood", "", "TST:Robin Hood linked from 127.0.0.1"},
      {"the listener's tag in other letters, blanks around the name",
       Handshake("[tst]  Robin   Hood "), "::ffff:127.0.0.1", "tst", false, 1, "TST:Robin Hood", "",
       "linked from 127.0.0.1"},
      {"the listener's tag without brackets", Handshake("TSTRobin"), "127.0.0.1", "TST", false, 0,
       "TST:Robin", "", "TST:Robin linked"},
      {"the game asked for by its code", Handshake("[EGN]Tuck", "XTRN=morvek"), "::1", "EGN", false,
       0, "EGN:Tuck", "", "EGN:Tuck linked"},
      {"another BBS's tag on a listener of one", Handshake("[EGN]Tuck"), "::1", "TST", false, 0, "",
       not_linked, "this listener serves TST only (--link), and the link names the BBS EGN"},
      {"a shorter tag on a listener of one", Handshake("TSRobin"), "198.51.100.7", "TST", false, 0,
       "", not_linked, "and the user name TSRobin does not begin with its tag"},
      {"a listener of a BBS not listed", Handshake("[XYZ]Robin"), "127.0.0.1", "XYZ", false, 0, "",
       not_linked, "this listener serves XYZ only (--link), and no BBS of that tag is listed"},
      {"the listener's BBS from elsewhere", Handshake("[TST]Robin"), "203.0.113.5", "TST", false, 0,
       "", not_linked, "TST may link from 127.0.0.1, 192.0.2.0/24 only"},
      // The name.
      {"no name after the tag", Handshake("[TST]  "), "192.0.2.9", "", false, 0, "",
       "Your BBS sent no user name. Please tell your sysop.", "TST sent the user name"},
      {"control bytes in the name", Handshake("[TST]Rob\x1b[2Jin"), "192.0.2.9", "", false, 0, "",
       "A name may not hold control characters.", "Rob?[2Jin"},
      {"the longest name that fits", Handshake("[TST]" + std::string(21, 'R')), "192.0.2.9", "",
       false, 0, "TST:" + std::string(21, 'R'), "", "linked"},
      {"a name too long to keep whole", Handshake("[TST]" + std::string(22, 'R')), "192.0.2.9", "",
       false, 0, "", "Your name with your BBS's tag is longer than the game keeps (25 characters).",
       "longer than the 25 characters"},
      {"a UTF-8 name, in CP437", Handshake("[TST]Zo\xC3\xAB"), "192.0.2.9", "", false, 0,
       "TST:Zo\x89", "", "TST:Zo\x89 linked"},
      {"a UTF-8 name counted in characters", Handshake("[TST]" + Repeated("\xC3\xA9", 21)),
       "192.0.2.9", "", false, 0, "TST:" + std::string(21, '\x82'), "", "linked"},
      {"a CP437 name as it is", Handshake("[TST]J\x81rgen"), "192.0.2.9", "", false, 0,
       "TST:J\x81rgen", "", "linked"},
      {"a character CP437 has not", Handshake("[TST]\xC5\x81ukasz"), "192.0.2.9", "", false, 0, "",
       "The game cannot keep a character of your name (U+0141). Please tell your sysop.",
       "TST sent the user name ?ukasz, and CP437 has no U+0141"},
      {"no NUL first", Handshake("[TST]Robin").substr(1), "127.0.0.1", "", false, 0, "",
       "\x01the rlogin handshake does not begin with a NUL byte.\r\n", ""},
      {"an over-long field", Handshake("[TST]" + std::string(kRloginFieldMax, 'R')), "127.0.0.1",
       "", false, 0, "", "\x01the rlogin handshake's server user is longer than 128 bytes.\r\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RloginReader reader(0);
    for (char b : c.bytes) reader.Feed(static_cast<std::uint8_t>(b), 0);
    if (reader.state() != RloginReader::State::kDone) {
      // Refused before the game hears of the call: the client reads why.
      EXPECT_TRUE(c.user_name.empty());
      EXPECT_EQ(RloginRefusal(reader.why()), c.screen);
      continue;
    }
    std::vector<std::unique_ptr<ByteLock>> others;
    for (int i = 0; i < c.held; ++i) others.push_back(TakeBbsNode(*files, "db/bbses.lck", tst));
    testing::FakePlatform platform;
    std::unique_ptr<Game> game = testing::MakeGame(platform, {.remote = true});
    game->bbses_path = "bbses";
    game->link_tag = c.link;
    game->trust_local_links = c.trust_local;
    platform.SetCallerAddress(c.address);
    platform.AddOwnAddress("192.0.2.1");
    platform.SetRloginCaller(reader.handshake());
    const bool in = LinkedCallerLogIn(*game);
    EXPECT_EQ(in, !c.user_name.empty());
    EXPECT_NE(Notices(platform).find(c.log), std::string::npos) << Notices(platform);
    // The client user may be a password on some BBSes: it is never logged.
    EXPECT_EQ(Notices(platform).find("bbsuser"), std::string::npos);
    if (in) {
      EXPECT_EQ(game->term.login.UserName.str(), c.user_name);
      EXPECT_EQ(game->term.login.Alias.str(), c.user_name);
      EXPECT_NE(game->bbs_node, nullptr);
      // The node's drop file names him as a BBS would: first name, then the rest.
      const std::size_t space = c.user_name.find(' ');
      const std::string first = c.user_name.substr(0, space);
      const std::string rest = space == std::string::npos ? "" : c.user_name.substr(space + 1);
      EXPECT_NE(dir_.ReadFile("node/DORINFO1.DEF")->find("\r\n" + first + "\r\n" + rest + "\r\n"),
                std::string::npos);
    } else {
      EXPECT_NE(platform.caller().sent().find(c.screen), std::string::npos)
          << platform.caller().sent();
      EXPECT_EQ(game->bbs_node, nullptr);
    }
  }
}

// Without the file nobody links, and the log says why; a damaged file stops the call with
// the file error that names its line.
TEST_F(LinkedCallerTest, AMissingFileLetsNobodyInAndADamagedOneStopsTheCall) {
  testing::FakePlatform platform;
  std::unique_ptr<Game> game = testing::MakeGame(platform, {.remote = true});
  platform.SetCallerAddress("127.0.0.1");
  platform.SetRloginCaller(RloginHandshake{"", "[TST]Robin", "ansi"});
  game->bbses_path = "missing";
  EXPECT_FALSE(LinkedCallerLogIn(*game));
  EXPECT_NE(Notices(platform).find("no file of BBSes missing"), std::string::npos);
  EXPECT_NE(platform.caller().sent().find("This BBS is not linked"), std::string::npos);

  dir_.WriteFile("bbses", "TST\t127.0.0.1\t2\nTST2 127.0.0.1 2\n");
  game->bbses_path = "bbses";
  try {
    LinkedCallerLogIn(*game);
    ADD_FAILURE() << "a damaged file was read";
  } catch (const FileError& e) {
    EXPECT_NE(e.operation.find("line 2"), std::string::npos) << e.operation;
  }
}

}  // namespace
}  // namespace morvek
