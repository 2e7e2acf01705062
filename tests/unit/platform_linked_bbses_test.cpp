// The sysop's file of BBSes that link over rlogin: its lines, a damaged line named by its
// number, the changes of morvek-data bbs, and each BBS's limit of nodes across all nodes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/linked_bbses.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

TEST(LinkedBbsesTest, KeepsCommentsAndRoundTrips) {
  const std::string bytes =
      "# tag\taddresses\tnodes\n\nTST\t127.0.0.1\t4\negn\t198.51.100.0/24, ::1\t0\n";
  LinkedBbsFile file = ParseLinkedBbses(bytes, "bbses");
  EXPECT_EQ(file.Format(), bytes);
  const LinkedBbs* egn = file.Find("EGN");
  ASSERT_NE(egn, nullptr);
  EXPECT_EQ(egn->tag, "egn");
  EXPECT_EQ(egn->NameTag(), "EGN");
  EXPECT_EQ(egn->nodes, 0);
  EXPECT_TRUE(egn->Allows("198.51.100.77"));
  EXPECT_TRUE(egn->Allows("::1"));
  EXPECT_FALSE(egn->Allows("198.51.101.1"));
  EXPECT_FALSE(egn->Allows(""));
  EXPECT_EQ(file.Find("tst")->nodes, 4);
  EXPECT_EQ(file.Find("TS"), nullptr);
  // A file written on another system reads the same.
  EXPECT_EQ(ParseLinkedBbses("TST\t127.0.0.1\t4\r\n", "bbses").Find("TST")->nodes, 4);

  std::string problem;
  const auto changed = MakeLinkedBbs("TST", "127.0.0.1,192.0.2.0/24", "2", problem);
  ASSERT_TRUE(changed) << problem;
  EXPECT_TRUE(file.Put(*changed));
  EXPECT_FALSE(file.Put(*MakeLinkedBbs("NEW1", "::1", "1", problem)));
  EXPECT_TRUE(file.Remove("EGN"));
  EXPECT_FALSE(file.Remove("EGN"));
  EXPECT_EQ(file.Format(),
            "# tag\taddresses\tnodes\n\nTST\t127.0.0.1,192.0.2.0/24\t2\nNEW1\t::1\t1\n");
}

TEST(LinkedBbsesTest, ADamagedLineStopsWithItsNumber) {
  const struct {
    std::string bytes;
    const char* line;
    const char* says;
  } cases[] = {
      {"TST 127.0.0.1 4\n", "line 1 ", "a tab"},
      {"# ok\nTST\t127.0.0.1\n", "line 2 ", "a tab"},
      {"TST\t127.0.0.1\t4\textra\n", "line 1 ", "a tab"},
      {"T-S\t127.0.0.1\t4\n", "line 1 ", "letters and digits"},
      {"TOOLONGTG\t127.0.0.1\t4\n", "line 1 ", "1 to 8"},
      {"\t127.0.0.1\t4\n", "line 1 ", "tag"},
      {"TST\tbbs.example.org\t4\n", "line 1 ", "bbs.example.org"},
      {"TST\t127.0.0.1,\t4\n", "line 1 ", "no address"},
      {"TST\t10.0.0.0/33\t4\n", "line 1 ", "10.0.0.0/33"},
      {"TST\t127.0.0.1\t100\n", "line 1 ", "0 to 99"},
      {"TST\t127.0.0.1\t-1\n", "line 1 ", "0 to 99"},
      {"TST\t127.0.0.1\tfour\n", "line 1 ", "0 to 99"},
      {"TST\t127.0.0.1\t4\n\ntst\t::1\t1\n", "line 3 ", "earlier line"},
  };
  for (const auto& c : cases) {
    try {
      ParseLinkedBbses(c.bytes, "/srv/morvek/bbses");
      ADD_FAILURE() << "accepted: " << c.bytes;
    } catch (const FileError& e) {
      EXPECT_EQ(e.path, "/srv/morvek/bbses");
      EXPECT_NE(e.operation.find(c.line), std::string::npos) << c.bytes << e.operation;
      EXPECT_NE(e.operation.find(c.says), std::string::npos) << c.bytes << e.operation;
    }
  }
}

// Every node of the game may take a BBS's caller: its limit holds across them all, each
// running node holds one of its slots, and a slot is free again once its holder goes.
TEST(LinkedBbsesTest, ABbssCallersHoldAtMostItsNodesAtOnce) {
  testing::TempGameDir dir;
  const auto files = MakePosixFiles();
  std::string problem;
  const LinkedBbs two = *MakeLinkedBbs("TST", "127.0.0.1", "2", problem);
  const LinkedBbs other = *MakeLinkedBbs("tst1", "127.0.0.1", "1", problem);
  const LinkedBbs none = *MakeLinkedBbs("OFF", "127.0.0.1", "0", problem);
  std::vector<std::unique_ptr<ByteLock>> held;
  held.push_back(TakeBbsNode(*files, "db/bbses.lck", two));
  held.push_back(TakeBbsNode(*files, "db/bbses.lck", two));
  ASSERT_NE(held[0], nullptr);
  ASSERT_NE(held[1], nullptr);
  EXPECT_EQ(TakeBbsNode(*files, "db/bbses.lck", two), nullptr);
  // Another tag, even one that begins alike, has nodes of its own.
  EXPECT_NE(TakeBbsNode(*files, "db/bbses.lck", other), nullptr);
  EXPECT_EQ(TakeBbsNode(*files, "db/bbses.lck", none), nullptr);
  // The same tag in other letters is the same BBS.
  LinkedBbs lower = two;
  lower.tag = "tst";
  EXPECT_EQ(TakeBbsNode(*files, "db/bbses.lck", lower), nullptr);
  held[0].reset();
  EXPECT_NE(TakeBbsNode(*files, "db/bbses.lck", two), nullptr);
}

}  // namespace
}  // namespace morvek
