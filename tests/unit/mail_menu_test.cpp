// The recipient search and the messages command of the level loop.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "db/maze_record.h"
#include "db/mazes.h"
#include "db/player_record.h"
#include "messages/mail.h"
#include "platform/files.h"
#include "support/caller_screen.h"
#include "support/game_fixture.h"
#include "support/records.h"

namespace morvek {
namespace {

// Drives the recipient search and the mail menu with typed keys, then checks the text sent to the
// caller and the mail files left on disk. The constructor fills the player file with five names,
// BOB among them in a free slot. Matches runs the bare search, Choose runs the prompt built on it,
// and the derived screen fixture runs the whole menu. Keys must be queued before each call,
// because the code under test reads them while it runs.
class MailMenuTest : public testing::RemoteGameTest {
 protected:
  MailMenuTest() {
    std::vector<PlayerRecord> players;
    for (const char* name : {"ALICE", "BOB", "BOBBY", "JIMBOB", "ROBERT"}) {
      players.push_back(testing::Player(std::string("User ") + name, name));
    }
    players[1].SlotFree = 1;  // a free slot keeps an old name that must never be offered
    SetPlayers(players);
  }

  std::vector<std::string> Matches(const char* search) {
    auto file =
        g().files().OpenRecords("db\\players.db", PlayerRecord::kSize, Files::Mode::kExisting);
    std::vector<std::string> names;
    RecordNo next = RecordNo::First();
    // The loop never changes next itself, so it relies on NextMatchingPlayer to move it on. Ten
    // rounds are more than the five records can need, and they keep a search that never reports
    // its end from hanging the test.
    for (int guard = 0; guard < 10; ++guard) {
      const PlayerRecord rec = NextMatchingPlayer(g(), Text::Bytes(search), *file, next);
      names.push_back(rec.CharacterName.text().str());
      // BLANK marks the end of the search. It is stored before the break, so every expected list
      // ends with it.
      if (names.back() == "BLANK") break;
    }
    return names;
  }

  std::string Choose(const std::string& keys) {
    caller().Type(keys);
    const Text to = ChooseRecipient(g());
    EXPECT_EQ(caller().input().Pending(), 0u) << "keys left unread";
    sent_ = caller().TakeSent();
    return to.str();
  }

  // What the last Choose sent; each call replaces it, so one case does not see the offers of
  // another.
  std::string sent_;
};

TEST_F(MailMenuTest, SearchIsPartialCaseBlindAndSkipsFreeSlots) {
  struct Case {
    const char* search;
    std::vector<std::string> names;
  };
  // BOB would match "bob" too, but his slot is free, so only BOBBY and JIMBOB come back. An empty
  // search matches every name in use, in file order.
  const Case cases[] = {
      {"bob", {"BOBBY", "JIMBOB", "BLANK"}},
      {"BoB", {"BOBBY", "JIMBOB", "BLANK"}},
      {"", {"ALICE", "BOBBY", "JIMBOB", "ROBERT", "BLANK"}},
      {"ERT", {"ROBERT", "BLANK"}},
      {"zed", {"BLANK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    EXPECT_EQ(Matches(c.search), c.names);
  }
}

TEST_F(MailMenuTest, ChooseRecipientOffersEachMatchInTurn) {
  struct Case {
    const char* name;
    std::string keys;
    const char* chosen;
    std::vector<std::string> offered;
  };
  // The keys up to the first Enter are the search text, and then one key answers each offer. In
  // "bob\rNy" the N refuses BOBBY and the y takes JIMBOB. With five Enters the first is an empty
  // search and the other four refuse the four names.
  const Case cases[] = {
      {"second match taken", "bob\rNy", "JIMBOB", {"BOBBY", "JIMBOB"}},
      {"Enter means no, all in file order",
       "\r\r\r\r\r",
       "BLANK",
       {"ALICE", "BOBBY", "JIMBOB", "ROBERT"}},
      {"quit stops the search", "\rq", "BLANK", {"ALICE"}},
      {"no match", "zed\r", "BLANK", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Choose(c.keys), c.chosen);
    testing::CallerScreen seen;
    seen.Feed(sent_);
    std::vector<std::string> offered;
    const std::string lead = "Send mail to ";
    // Offers are read from the replayed screen, so each must stand at the start of its own row.
    // The name is what lies between the lead and the question mark.
    for (int row = 1; row <= testing::CallerScreen::kRows; ++row) {
      const std::string text = seen.Row(row);
      if (text.rfind(lead, 0) != 0) continue;
      offered.push_back(text.substr(lead.size(), text.find('?') - lead.size()));
    }
    EXPECT_EQ(offered, c.offered);
  }
}

class MailMenuScreenTest : public MailMenuTest {
 protected:
  MailMenuScreenTest() {
    me_ = testing::Player("User ALICE", "ALICE");
    ClearPlayerMaze(g().caller.LevelMaze);
    ClearPlayerMaze(g().caller.PlayerMaze);
  }
  void Run(const std::string& keys) {
    caller().Type(keys);
    MailMenu(g(), true);
    EXPECT_EQ(caller().input().Pending(), 0u) << "keys left unread";
    seen_.Feed(caller().TakeSent());
  }

  // A reference into the game's own state: assigning to it in the constructor makes ALICE the
  // current player.
  PlayerRecord& me_ = g().caller.CurrentPlayer;
  testing::CallerScreen seen_;
};

TEST_F(MailMenuScreenTest, MailIsWrittenAndSentToTheChosenPlayer) {
  // "jim" finds JIMBOB and Y takes him; one line of text follows, and the empty line ends it.
  Run("jim\rYHello Jim\r\rY\r");
  const auto lines = ReadTextLines(g().files(), "db\\mail0000.db");
  ASSERT_TRUE(lines.has_value());
  ASSERT_EQ(lines->size(), 15u);
  EXPECT_EQ((*lines)[0], "KEEP");
  EXPECT_EQ((*lines)[1], "JIMBOB");
  EXPECT_EQ((*lines)[2], "ALICE");
  EXPECT_EQ((*lines)[5], "Hello Jim");
  // Back on the level screen.
  EXPECT_TRUE(seen_.Shows("What is thy wish, master"));
}

TEST_F(MailMenuScreenTest, AFullMailboxTellsTheSenderAndWritesNothing) {
  const std::string junk = "KEEP\r\nGONE\r\nBOB\r\n";
  // Every mail number gets a file whose first line is KEEP, which leaves none free for the new
  // message.
  for (int n = 0; n < kMailNumbers; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "db/mail%04d.db", n);
    dir_.WriteFile(name, junk);
  }
  // Run is not used here because it feeds the output straight to the screen, and this test also
  // searches the raw text.
  caller().Type("jim\rYHello Jim\r\rY\r");
  MailMenu(g(), true);
  EXPECT_EQ(caller().input().Pending(), 0u) << "keys left unread";
  const std::string sent = caller().TakeSent();
  EXPECT_NE(sent.find("The castle's mailbox is full! Your message was not sent."),
            std::string::npos);
  EXPECT_EQ(sent.find("on its way"), std::string::npos);
  EXPECT_EQ(dir_.ReadFile("db/mail0000.db"), junk);
  seen_.Feed(sent);
  EXPECT_TRUE(seen_.Shows("What is thy wish, master"));
}

TEST_F(MailMenuScreenTest, NoMailToOneself) {
  // Choose ALICE, refuse to try again, then the [ENTER] pause.
  Run("ali\rY\r\r");
  // A first message would get number 0000, as the sending test shows, so this one name is enough
  // to check.
  EXPECT_FALSE(g().files().Exists("db\\mail0000.db"));
  EXPECT_TRUE(seen_.Shows("What is thy wish, master"));
}

TEST_F(MailMenuScreenTest, NothingChosenOffersAnotherTry) {
  caller().Type("zed\rY");  // no match, try again
  // The second search finds ALICE, Y picks her, N declines another try and Enter ends the pause.
  caller().Type("ali\rYN\r");
  MailMenu(g(), false);
  const std::string sent = caller().TakeSent();
  EXPECT_NE(sent.find("No players have been selected!"), std::string::npos);
  EXPECT_NE(sent.find("Yeah"), std::string::npos);
  EXPECT_NE(sent.find("You wanna send mail to yourself... Naw I don't think so! :)"),
            std::string::npos);
  EXPECT_NE(sent.find("No Thanx"), std::string::npos);
  EXPECT_FALSE(g().files().Exists("db\\mail0000.db"));
}

}  // namespace
}  // namespace morvek
