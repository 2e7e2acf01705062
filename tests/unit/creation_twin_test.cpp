// One caller on two nodes at once, each making a character: the second to be written finds
// the first and takes it, so that one BBS name never owns two records and two maze blocks.
#include <gtest/gtest.h>

#include <string>

#include "creation/newchar.h"
#include "db/mazes.h"
#include "db/players.h"
#include "play/caller_state.h"
#include "unit/castle_world_test.h"

namespace morvek::testing {
namespace {

class TwinCallerTest : public WorldTest {};

TEST_F(TwinCallerTest, ACharacterMadeMeanwhileOnAnotherNodeIsTheOneHeGets) {
  g().caller.LoadCallerMazes(g().db(), g().term.login);  // no character yet: he is offered creation
  ASSERT_EQ(g().caller.CurrentPlayer.CharacterName, Text("BLANK"));
  // Meanwhile the same caller on another node makes his character.
  PlayerRecord other = Walker();
  other.CharacterName = Text("ELSEWHERE");
  AppendPlayerRecord(g().db(), other);
  WriteNewMazeBlock(g().db(), other.UserName);
  const std::string news_before = *dir_.ReadFile("db/news.db");

  Keys({"here\r", "\r", "M"});
  ASSERT_TRUE(CreateCharacter(g())) << "the menu then loads the character he has";
  EXPECT_EQ(dir_.ReadFile("db/players.db")->size(), PlayerRecord::kSize);
  EXPECT_EQ(dir_.ReadFile("db/playmaze.db")->size(), MazeRecord::kSize * kMazeBlockSize);
  EXPECT_EQ(*dir_.ReadFile("db/news.db"), news_before) << "no second entry into the castle";
  g().caller.LoadCallerMazes(g().db(), g().term.login);
  EXPECT_EQ(g().caller.CurrentPlayer.CharacterName, Text("ELSEWHERE"));
  EXPECT_EQ(g().caller.PlayerRecordNo(), RecordNo(1));
  EXPECT_EQ(g().caller.PlayerMazeRecordNo(), RecordNo(1));
}

TEST_F(TwinCallerTest, TheBlockGivenOnTheOtherNodeIsKept) {
  // His record is written on this node; before its block follows, the other node loads him,
  // finds no block and gives him one.
  PlayerRecord me = Walker();
  AppendPlayerRecord(g().db(), me);
  g().caller.LoadCallerMazes(g().db(), g().term.login);
  ASSERT_EQ(g().caller.PlayerMazeRecordNo(), RecordNo(1));
  EXPECT_EQ(WriteNewMazeBlock(g().db(), me.UserName), RecordNo(1));
  EXPECT_EQ(dir_.ReadFile("db/playmaze.db")->size(), MazeRecord::kSize * kMazeBlockSize);
}

}  // namespace
}  // namespace morvek::testing
