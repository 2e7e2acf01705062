// morvek-data dorinfo: the node's DORINFO1.DEF lands where the game started in the node
// directory opens it, whatever DropfilePath of its MORVEK.CFG says.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "node_dropfile.h"
#include "platform/files.h"
#include "play/config_record.h"
#include "support/game_fixture.h"

namespace morvek::data {
namespace {

namespace fs = std::filesystem;

const std::string kGuestFile =
    "the BBS\r\nSysop\r\n\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nGuest\r\n\r\n\r\n1\r\n10\r\n60\r\n";

class NodeDropFileTest : public ::testing::Test {
 protected:
  std::string Node() const { return (dir_.path() / "node1").string(); }

  // The node's MORVEK.CFG with DropfilePath `path`; `length` overrides its length byte.
  void Configure(const std::string& path, int length = -1) {
    ConfigRecord config = testing::TestConfig();
    config.DropfilePath = Text::Bytes(path);
    auto bytes = EncodeConfig(config);
    if (length >= 0) bytes[ConfigRecord::kDropfilePathOffset] = static_cast<std::uint8_t>(length);
    dir_.WriteFile("node1/MORVEK.CFG", std::string(bytes.begin(), bytes.end()));
  }

  std::string WriteGuest() {
    NodeDropFileRequest request;
    request.node_dir = Node();
    request.user = "Guest";
    return WriteNodeDropFile(request);
  }

  // What the game, started in the node directory, reads as its drop file.
  std::optional<std::string> GameReads(const std::string& dropfile_path) {
    const fs::path back = fs::current_path();
    fs::current_path(Node());
    const auto lines = ReadTextLines(*MakePosixFiles(), dropfile_path + "DORINFO1.DEF");
    fs::current_path(back);
    if (!lines) return std::nullopt;
    return JoinCrLf(*lines);
  }

  // Every file and directory under the game directory, as relative paths.
  std::vector<std::string> Tree() const {
    std::vector<std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      all.push_back(fs::relative(entry.path(), dir_.path()).string());
    }
    std::sort(all.begin(), all.end());
    return all;
  }

  testing::TempGameDir dir_;
};

TEST_F(NodeDropFileTest, TheFileLandsWhereTheGameOpensIt) {
  const std::string spool = (dir_.path() / "spool").string();
  struct Case {
    const char* name;
    std::string dropfile_path;
    std::vector<std::string> directories;  // made beforehand
    std::string written;                   // where the file lands, under the game directory
  };
  const std::vector<Case> cases = {
      {"the node directory", "./", {}, "node1/DORINFO1.DEF"},
      {"nothing: the node directory", "", {}, "node1/DORINFO1.DEF"},
      {"a drive letter and backslashes", "c:..\\NODES\\ONE\\", {}, "NODES/ONE/DORINFO1.DEF"},
      {"an absolute directory", "D:" + spool + "\\", {}, "spool/DORINFO1.DEF"},
      // A directory that exists in another case is the game's; none is made beside it.
      {"a directory in another case", "DROP\\", {"node1/Drop"}, "node1/Drop/DORINFO1.DEF"},
      // Without a closing separator the game reads a file whose name starts with the path.
      {"no closing separator", "C:BBS", {"node1/BBS"}, "node1/BBSDORINFO1.DEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* made : {"node1", "NODES", "spool"}) fs::remove_all(dir_.path() / made);
    for (const std::string& d : c.directories) fs::create_directories(dir_.path() / d);
    Configure(c.dropfile_path);
    const std::vector<std::string> before = Tree();

    ASSERT_EQ(WriteGuest(), "");
    EXPECT_EQ(dir_.ReadFile(c.written), kGuestFile);
    EXPECT_EQ(GameReads(c.dropfile_path), kGuestFile);
    // Only the file and the directories it needs are new.
    std::vector<std::string> added;
    for (const std::string& p : Tree()) {
      if (std::find(before.begin(), before.end(), p) == before.end()) added.push_back(p);
    }
    EXPECT_EQ(added.back(), c.written);
    for (std::size_t i = 0; i + 1 < added.size(); ++i) {
      EXPECT_EQ(c.written.rfind(added[i] + "/", 0), 0u) << added[i];
    }
  }
}

TEST_F(NodeDropFileTest, WhatStopsTheStartIsNamedAndWritesNothing) {
  struct Case {
    const char* name;
    std::string dropfile_path;
    int length;
    std::string message;
  };
  const std::vector<Case> cases = {
      // A length byte past the field reads as the field's 40 bytes, zero padding and all:
      // the path ends at the padding, in the node directory itself, which is no file.
      {"a damaged length byte", "./", 200, "names no file"},
      {"a directory that cannot be made", "MORVEK.CFG\\SUB\\", -1,
       "cannot write the drop file in " + Node() + "/MORVEK.CFG/SUB/ as "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Configure(c.dropfile_path, c.length);
    const std::vector<std::string> before = Tree();
    EXPECT_NE(WriteGuest().find(c.message), std::string::npos) << WriteGuest();
    EXPECT_EQ(Tree(), before);
  }

  fs::remove(dir_.path() / "node1/MORVEK.CFG");
  EXPECT_EQ(WriteGuest(), "no MORVEK.CFG in " + Node());
}

TEST_F(NodeDropFileTest, TheCallerComesFromTheBbsFileOrTheOptions) {
  Configure("./");
  dir_.WriteFile("bbs/door32.sys", "2\n5\n115200\nHarbour\n7\nJohn Smith\n\n110\n45\n1\n");
  NodeDropFileRequest request;
  request.node_dir = Node();
  request.bbs = "Home";
  request.minutes = "007";
  // The BBS's name for the file, whatever its case; its minutes, not the options'.
  request.bbs_drop_file = (dir_.path() / "bbs/DOOR32.SYS").string();
  ASSERT_EQ(WriteNodeDropFile(request), "");
  EXPECT_EQ(dir_.ReadFile("node1/DORINFO1.DEF"),
            "Harbour\r\nSysop\r\n\r\nCOM1\r\n115200 BAUD,N,8,1\r\n0\r\nJohn\r\nSmith\r\n\r\n1\r\n"
            "110\r\n45\r\n");

  // A caller who logs in to the game is named by it; the options give the rest.
  request.bbs_drop_file.clear();
  request.login = true;
  ASSERT_EQ(WriteNodeDropFile(request), "");
  EXPECT_EQ(dir_.ReadFile("node1/DORINFO1.DEF"),
            "Home\r\nSysop\r\n\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\n\r\n\r\n\r\n1\r\n10\r\n007\r\n");

  // Anyone else must have a name.
  request.login = false;
  request.user = " \x01 ";
  EXPECT_EQ(WriteNodeDropFile(request), "the drop file names no caller");
}

}  // namespace
}  // namespace morvek::data
