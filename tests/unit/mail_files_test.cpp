// Mail files: numbering, the written form, and the reader run on entering the castle.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "messages/mail.h"
#include "platform/files.h"
#include "support/caller_screen.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

// Checks how mail is numbered, stored and read by writing raw files into a temporary game
// directory, calling the mail functions and comparing the bytes or the caller's screen afterwards.
// A file holds status, recipient, sender, date, time and ten body lines. KEEP marks unread mail;
// READ marks mail whose number may be used again. Sending looks for a free number from 0 upwards,
// and reading walks the same numbers until the first missing one, so what a test puts at low
// numbers decides what happens at higher ones.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// A whole mail file: the five header lines and ten body lines (missing ones empty).
std::string MailText(const std::string& status, const std::string& to, const std::string& from,
                     std::vector<std::string> body = {"Hello there"},
                     const std::string& date = "01/02/96", const std::string& time = " 9:30") {
  // Pads or cuts the body to its fixed length, so that the result can be compared byte for byte
  // with a file the game wrote.
  body.resize(kMailBodyLines);
  std::vector<std::string> lines = {status, to, from, date, time};
  lines.insert(lines.end(), body.begin(), body.end());
  return Crlf(lines);
}

// Pads the number to four digits, so 7 gives db/mail0007.db. The slash suits the host's file
// system; the game's own names use a backslash.
std::string MailName(int n) {
  char name[32];
  std::snprintf(name, sizeof name, "db/mail%04d.db", n);
  return name;
}

// Lines not given stay empty. The index is not checked, so pass no more lines than a MailBody
// holds.
MailBody Body(std::vector<const char*> lines) {
  MailBody body;
  for (std::size_t i = 0; i < lines.size(); ++i) body[i] = Text::Bytes(lines[i]);
  return body;
}

class MailFilesTest : public testing::RemoteGameTest {
 protected:
  // The reader offers no reply to mail sent in the castle's name, so the name is set to something
  // that differs from senders such as BOB.
  MailFilesTest() { g().config.CastleName = "The Castle"; }

  void PutMail(int n, const std::string& bytes) { dir_.WriteFile(MailName(n), bytes); }
  std::optional<std::string> GetMail(int n) { return dir_.ReadFile(MailName(n)); }
  // A file that cannot be read gives an empty list, so a test that indexes the result needs the
  // file to be there.
  std::vector<std::string> MailLines(int n) {
    const auto lines = ReadTextLines(g().files(), MailName(n));
    return lines ? *lines : std::vector<std::string>{};
  }
  // Feeds what was sent so far to the caller's screen.
  void Seen() { seen_.Feed(caller().TakeSent()); }

  testing::CallerScreen seen_;
};

TEST_F(MailFilesTest, NextFreeFileTakesFirstMissingOrReadNumber) {
  struct Case {
    const char* name;
    std::map<int, std::string> files;  // number -> whole file
    int expected;
  };
  // The expected number is the first one that is missing or whose first line is exactly READ.
  // Lower case or a trailing blank does not match, so with "read" in 0 and "READ " in 1 the answer
  // is 2. An empty file still occupies its number.
  const Case cases[] = {
      {"no files", {}, 0},
      {"read reused before keep",
       {{0, MailText("READ", "A", "B")}, {1, MailText("KEEP", "A", "B")}},
       0},
      {"read after keep", {{0, MailText("KEEP", "A", "B")}, {1, MailText("READ", "A", "B")}}, 1},
      {"all kept", {{0, MailText("KEEP", "A", "B")}, {1, MailText("KEEP", "A", "B")}}, 2},
      {"gap filled first", {{0, MailText("KEEP", "A", "B")}, {2, MailText("READ", "A", "B")}}, 1},
      {"status compared exactly",
       {{0, MailText("read", "A", "B")}, {1, MailText("READ ", "A", "B")}},
       2},
      {"LF-only file", {{0, "READ\nA\nB\n"}}, 0},
      {"empty file is not free", {{0, ""}}, 1},
      {"unknown status is not free", {{0, MailText("JUNK", "A", "B")}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left. Otherwise the KEEP file at 1 from "all kept" would close
    // the gap in the next case and turn its answer from 1 into 2.
    for (int n = 0; n < 4; ++n) g().files().Remove(MailName(n));
    for (const auto& [n, bytes] : c.files) PutMail(n, bytes);
    // Dropping the first three characters removes "db/", so the name can be compared in the game's
    // backslash form.
    EXPECT_EQ(NextFreeMailFile(g()).value().str(), "db\\" + MailName(c.expected).substr(3));
  }
}

TEST_F(MailFilesTest, TenThousandUnreadMailsFillTheMailboxWithoutLooping) {
  // Every number holds unread mail, most of it to a character purged long ago; the last
  // one is for ALICE.
  const std::string junk = MailText("KEEP", "GONE", "BOB");
  // Fills 0 to 9998; the last number, 9999, is written separately for ALICE.
  for (int n = 0; n < kMailNumbers - 1; ++n) PutMail(n, junk);
  PutMail(kMailNumbers - 1, MailText("KEEP", "ALICE", "BOB", {"The very last"}));

  EXPECT_FALSE(NextFreeMailFile(g()).has_value());
  // With no number free, sending returns false and logs the loss instead of overwriting unread
  // mail.
  EXPECT_FALSE(SendMail(g(), "CAROL", "ALICE", Body({"Hello"})));
  EXPECT_EQ(GetMail(0), junk) << "number 10000 does not wrap to 0000";
  EXPECT_FALSE(dir_.ReadFile("db/mail10000.db").has_value());
  const std::string log = dir_.ReadFile("morvek.log").value_or("");
  EXPECT_NE(log.find("The castle's mailbox is full: mail from CAROL to ALICE was not sent"),
            std::string::npos)
      << log;

  // The reader goes through the numbers once and stops after the last.
  caller().Type("\r");
  ReadNewMail(g(), "ALICE");
  EXPECT_EQ(caller().input().Pending(), 0u);
  EXPECT_NE(caller().TakeSent().find("The very last"), std::string::npos);
  EXPECT_EQ(MailLines(kMailNumbers - 1)[0], "READ");
  // Reading turned 9999 into READ, which makes it the one number that can be used again.
  EXPECT_EQ(NextFreeMailFile(g()).value().str(), "db\\mail9999.db");
}

TEST_F(MailFilesTest, SendMailWritesFifteenLinesDatedNow) {
  clock().SetTime(9, 5);
  PutMail(0, MailText("KEEP", "X", "Y"));
  SendMail(g(), "ALICE", "BOB", Body({"line one", "", "line three"}));
  // The hour is padded with a blank and the minutes with a zero, so 9 and 5 become " 9:05".
  EXPECT_EQ(GetMail(1),
            MailText("KEEP", "BOB", "ALICE", {"line one", "", "line three"}, "07/03/96", " 9:05"));
  // The file that was there is untouched, and the next message takes the next number.
  EXPECT_EQ(GetMail(0), MailText("KEEP", "X", "Y"));
  SendMail(g(), "ALICE", "BOB", Body({"again"}));
  EXPECT_TRUE(GetMail(2).has_value());
}

TEST_F(MailFilesTest, NodesSendingAtOnceNeverShareAFile) {
  constexpr int kNodes = 4;
  constexpr int kEach = 25;
  int start[2];
  // The pipe serves as a starting gate; no byte is ever written to it.
  ASSERT_EQ(pipe(start), 0);
  std::vector<pid_t> nodes;
  for (int node = 0; node < kNodes; ++node) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Every node starts once the parent closes its end of the pipe.
      close(start[1]);
      char c;
      // read returns 0 once no process holds the write end. That is why each child closes its own
      // inherited copy first: with it open, the child would wait for itself forever.
      while (read(start[0], &c, 1) > 0) {
      }
      for (int i = 0; i < kEach; ++i) {
        const std::string line = std::to_string(node) + "-" + std::to_string(i);
        // The result is ignored in the child; a message that was not stored shows up in the parent
        // as a missing number.
        SendMail(g(), "NODE", "ALICE", Body({line.c_str()}));
      }
      // _exit skips destructors and exit handlers, so a child does not tear down the fixture and
      // directory the parent still uses.
      _exit(0);
    }
    nodes.push_back(pid);
  }
  close(start[0]);
  close(start[1]);
  for (const pid_t pid : nodes) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> bodies;
  MailMessage m;
  for (int n = 0; n < kNodes * kEach; ++n) {
    ASSERT_TRUE(ReadMailFile(g(), n, m)) << n;
    bodies.insert(m.Body[0].str());
  }
  // Each text is unique, so two nodes writing to one number would leave fewer than 4 * 25 = 100
  // different bodies. Numbers 0 to 99 must all exist and 100 must not, so there are no gaps
  // either.
  EXPECT_EQ(bodies.size(), static_cast<std::size_t>(kNodes * kEach));
  EXPECT_FALSE(ReadMailFile(g(), kNodes * kEach, m));
}

TEST_F(MailFilesTest, DamagedFilesAreReadWithoutFault) {
  const std::string long_line(300, 'x');
  PutMail(0, "KEEP\r\nALICE\r\nBOB");  // three lines, the last without its line end
  PutMail(1, Crlf({"KEEP", "ALICE", std::string(30, 'S'), "01/02/1996", "09:30:00", long_line}));

  MailMessage m;
  ASSERT_TRUE(ReadMailFile(g(), 0, m));
  EXPECT_EQ(m.Sender.str(), "BOB");
  // Lines the file does not have are read as empty fields.
  EXPECT_TRUE(m.Date.empty());
  for (const Text& line : m.Body) EXPECT_TRUE(line.empty());

  ASSERT_TRUE(ReadMailFile(g(), 1, m));
  // Fields are cut to their length, not rejected: 20 characters for the sender, 8 for the date, 5
  // for the time and 255 for a body line. "01/02/1996" therefore becomes "01/02/19".
  EXPECT_EQ(m.Sender.str(), std::string(20, 'S'));
  EXPECT_EQ(m.Date.str(), "01/02/19");
  EXPECT_EQ(m.Time.str(), "09:30");
  EXPECT_EQ(m.Body[0].str(), std::string(255, 'x'));

  EXPECT_FALSE(ReadMailFile(g(), 2, m));

  // The reader shows both and leaves them as whole 15-line files.
  caller().Type("\r\r");
  ReadNewMail(g(), "ALICE");
  // Marking as read rewrites the file from the fields in memory, with the date and time of
  // reading. The short file grows to fifteen lines, and the cut of the long body line from 300 to
  // 255 becomes permanent.
  EXPECT_EQ(GetMail(0), MailText("READ", "ALICE", "BOB", {}, "07/03/96", "10:00"));
  const auto lines = MailLines(1);
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[0], "READ");
  EXPECT_EQ(lines[5], std::string(255, 'x'));
}

TEST_F(MailFilesTest, NewMailIsShownOnceThenMarkedReadWithTheReadingTime) {
  PutMail(0, MailText("KEEP", "ALICE", "BOB", {"Meet me at the gate", "", "Bob"}));
  clock().SetTime(10, 42);
  caller().Type("\r");
  ReadNewMail(g(), "ALICE");
  Seen();
  EXPECT_TRUE(seen_.Row(1).find("BOB sent this on 01/02/96 at about  9:30") != std::string::npos);
  EXPECT_EQ(seen_.Row(4), "Meet me at the gate");
  EXPECT_EQ(seen_.Row(6), "Bob");
  EXPECT_EQ(seen_.Row(14).substr(0, 1), "\x1e");  // the bottom rule under the body
  // Delete does not remove the file: its status becomes READ, which keeps the text until the
  // number is used again.
  EXPECT_TRUE(seen_.Shows("(R)eply to Message, (ENTER)=Delete : Delete"));
  EXPECT_EQ(GetMail(0), MailText("READ", "ALICE", "BOB", {"Meet me at the gate", "", "Bob"},
                                 "07/03/96", "10:42"));

  // A second visit shows nothing and waits for nothing.
  caller().TakeSent();
  ReadNewMail(g(), "ALICE");
  EXPECT_EQ(caller().sent(), "");
}

TEST_F(MailFilesTest, OnlyKeptMailToTheReaderIsShownAndAGapEndsTheSearch) {
  const std::string to_bob = MailText("KEEP", "BOB", "CARL", {"for bob"});
  const std::string old = MailText("READ", "ALICE", "CARL", {"old news"});
  PutMail(0, to_bob);
  PutMail(1, old);
  PutMail(2, MailText("KEEP", "alice", "CARL", {"wrong case"}));
  PutMail(3, MailText("KEEP", "ALICE", "CARL", {"for alice"}));
  // Number 4 is missing, so the reader never gets to this one and it stays KEEP.
  PutMail(5, MailText("KEEP", "ALICE", "CARL", {"past the gap"}));
  caller().Type("\r");  // exactly one message is shown
  ReadNewMail(g(), "ALICE");
  Seen();
  EXPECT_EQ(seen_.Row(4), "for alice");
  EXPECT_EQ(caller().input().Pending(), 0u);
  EXPECT_EQ(GetMail(0), to_bob);
  EXPECT_EQ(GetMail(1), old);
  EXPECT_EQ(MailLines(2)[0], "KEEP");
  EXPECT_EQ(MailLines(3)[0], "READ");
  EXPECT_EQ(MailLines(5)[0], "KEEP");
}

TEST_F(MailFilesTest, ReplyGoesBackToTheSender) {
  PutMail(0, MailText("KEEP", "ALICE", "BOB", {"Are you there?"}));
  clock().SetTime(10, 30);
  // R, a one-line reply, Enter twice, send it, then the [ENTER] pause.
  caller().Type("RYes I am\r\rY\r");
  ReadNewMail(g(), "ALICE");
  Seen();
  EXPECT_TRUE(seen_.Shows("Message is on its way to BOB"));
  // The reply goes to number 1, so the message being answered must not be marked READ until the
  // reply is stored; before that, number 0 would count as free.
  EXPECT_EQ(GetMail(1), MailText("KEEP", "BOB", "ALICE", {"Yes I am"}, "07/03/96", "10:30"));
  EXPECT_EQ(MailLines(0)[0], "READ");
  EXPECT_EQ(caller().input().Pending(), 0u);
}

TEST_F(MailFilesTest, CancelledReplySendsNothing) {
  PutMail(0, MailText("KEEP", "ALICE", "BOB", {"Are you there?"}));
  caller().Type("R\r");  // Enter on the first line of the editor
  ReadNewMail(g(), "ALICE");
  EXPECT_FALSE(GetMail(1).has_value());
  // Giving up the reply still counts as having read the message.
  EXPECT_EQ(MailLines(0)[0], "READ");
}

TEST_F(MailFilesTest, MailFromTheCastleOffersNoReply) {
  struct Case {
    const char* name;
    const char* castle;
    std::string sender;  // as written in the file
  };
  const std::string long_castle = "The Very Long Castle Name";  // 25 characters
  // The second castle name has 25 characters, but the sender is read back as "The Very Long
  // Castle", which is 20. A comparison with the uncut name would fail and wrongly offer a reply.
  const Case cases[] = {
      {"short name", "The Castle", "The Castle"},
      // The file holds the whole name; the reader takes 20 characters of it.
      {"name longer than a sender", "The Very Long Castle Name", long_castle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g().config.CastleName = Text::Bytes(c.castle);
    // Writes number 0 afresh, since the case before left it READ and it would not be shown again.
    PutMail(0, MailText("KEEP", "ALICE", c.sender, {"You were beaten"}));
    caller().TakeSent();
    caller().Type("R");  // 'R' deletes: there is nothing to answer
    ReadNewMail(g(), "ALICE");
    const std::string sent = caller().TakeSent();
    EXPECT_EQ(sent.find("eply to Message"), std::string::npos);
    EXPECT_NE(sent.find("=Delete"), std::string::npos);
    // Searches past the seven characters of "=Delete" in the prompt, so that the match is the
    // echoed choice and not the prompt itself.
    EXPECT_NE(sent.find("Delete", sent.find("=Delete") + 7), std::string::npos);
    EXPECT_FALSE(GetMail(1).has_value());
    EXPECT_EQ(MailLines(0)[0], "READ");
  }
}

}  // namespace
}  // namespace morvek
