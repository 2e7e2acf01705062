// Several nodes on one database at once, with the built program: what one node saves never
// undoes another's work, a character is played on one node at a time, and a caller whose
// slot has gone to someone else writes nothing over it.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "combat/monster_record.h"
#include "db/maze_record.h"
#include "db/mazes.h"
#include "db/player_record.h"
#include "e2e/harness.h"

namespace morvek::e2e {
namespace {

struct Room {
  int x, y;
};

const std::string kMenu = "Compiled Janurary 29, 1996";
const std::string kPrompt = "What is thy wish, master : ";
const std::string kInUse = "on another node right now";
const std::string kGone = "Your character is no longer in the castle";

template <std::size_t N>
std::string Bytes(const std::array<std::uint8_t, N>& a) {
  return std::string(a.begin(), a.end());
}

std::string DateDaysAgo(int days) {
  const std::time_t then = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
  std::tm t{};
  localtime_r(&then, &t);
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
  return text;
}

// A game made by reset mode, with level names and monsters that never hurt: an encounter
// takes one Enter to attack and one to leave the fight.
class NodesTest : public testing::Test {
 protected:
  NodesTest() {
    dir_.config.DaysBeforePurge = 14;
    dir_.WriteConfig();
    WriteHarmlessCastle(dir_);
    const RunResult reset = RunMorvekIn(dir_, {"RESET"}, {Send("", "Y")});
    EXPECT_EQ(reset.exit_code, 0) << reset.errors;
    rooms_ = EmptyRooms();
  }

  // Three rooms in a row from the store, emptied for the walk: rooms_[0] is the store. The
  // search backs out of dead ends, so every maze the reset makes has such a path.
  std::vector<Room> EmptyRooms() {
    const MazeRecord level = Level();
    std::vector<Room> path{{kStoreX, kStoreY}};
    if (!ExtendPath(level, path)) {
      ADD_FAILURE() << "no three rooms in a row from the store";
      path.resize(4, path.back());
    }
    for (std::size_t i = 1; i < path.size(); ++i) {
      if (level.At(path[i].x, path[i].y).Content != kEmpty) SetSquare(path[i], kEmpty);
    }
    return path;
  }
  static bool ExtendPath(const MazeRecord& level, std::vector<Room>& path) {
    if (path.size() == 4) return true;
    static constexpr int kMoves[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
    const Room at = path.back();
    for (const auto& m : kMoves) {
      const Room next{at.x + 2 * m[0], at.y + 2 * m[1]};
      if (!IsRoom(next.x, next.y) || level.At(at.x + m[0], at.y + m[1]).Wall != 0) continue;
      bool visited = false;
      for (const Room& r : path) visited = visited || (r.x == next.x && r.y == next.y);
      if (visited || (at.x == kStoreX && at.y == kStoreY && m[0] == 1)) continue;
      path.push_back(next);
      if (ExtendPath(level, path)) return true;
      path.pop_back();
    }
    return false;
  }

  static char KeyFor(const Room& from, const Room& to) {
    if (to.y < from.y) return '8';
    if (to.y > from.y) return '2';
    if (to.x < from.x) return '4';
    return '6';
  }

  MazeRecord Level() { return MazeAt(*dir_.Read("DB/mazes.db"), 1); }
  void SetSquare(const Room& r, std::uint8_t code) {
    MazeRecord level = Level();
    level.At(r.x, r.y).Content = code;
    std::string file = *dir_.Read("DB/mazes.db");
    file.replace(0, MazeRecord::kSize, Bytes(EncodeMaze(level)));
    dir_.Write("DB/mazes.db", file);
  }

  // A character of level 1 asleep on `r` (or standing on the store), with his maze block.
  void AddCharacter(const std::string& user, const std::string& name, const Room& r,
                    const std::string& last_played) {
    PlayerRecord p;
    p.UserName = Text::Bytes(user);
    p.CharacterName = Text::Bytes(name);
    p.LastDatePlayed = Text::Bytes(last_played);
    p.LastTimePlayed = Text(" 9:00");
    p.MazeX = static_cast<std::uint8_t>(r.x);
    p.MazeY = static_cast<std::uint8_t>(r.y);
    p.Offense = 10;
    p.Defense = 10;
    p.Wisdom = 100;
    p.Health = 30;
    p.MaxHealth = 30;
    p.Experience = 1;
    p.Cash = 500;
    p.MovesLeft = 300;
    dir_.Write("DB/players.db", dir_.Read("DB/players.db").value_or("") + Bytes(EncodePlayer(p)));
    MazeRecord copy;
    ClearPlayerMaze(copy);
    copy.Name = Text::Bytes(user);
    std::string block;
    for (int k = 0; k < kLevelCount; ++k) block += Bytes(EncodeMaze(copy));
    dir_.Write("DB/playmaze.db", dir_.Read("DB/playmaze.db").value_or("") + block);
    if (!(r.x == kStoreX && r.y == kStoreY)) SetSquare(r, kSleeper);
  }

  // Starts a node for the caller `first` `last` and brings him into the castle.
  std::unique_ptr<LiveNode> Enter(const std::string& first, const std::string& last) {
    auto node = StartAtMenu(first, last);
    node->Send("p");
    EXPECT_TRUE(node->WaitFor("ENTER"));  // the news
    node->Send("\r");
    EXPECT_TRUE(node->WaitFor(kPrompt)) << node->caller();
    return node;
  }
  std::unique_ptr<LiveNode> StartAtMenu(const std::string& first, const std::string& last) {
    dir_.WriteDropFile(CallerDropFile(first, last));
    auto node = std::make_unique<LiveNode>(dir_);
    EXPECT_TRUE(node->WaitFor("ENTER"));  // the title screen
    node->Send("\r");
    EXPECT_TRUE(node->WaitFor(kMenu)) << node->caller();
    return node;
  }
  // Quits on the square he stands on and leaves through the closing screen.
  static void QuitHere(LiveNode& node) {
    node.Send("qy");
    EXPECT_TRUE(node.WaitFor("Player Rankings (Y/n) :")) << node.caller();
    node.Send("n");
    EXPECT_TRUE(node.WaitFor("Now returning to"));
    node.Send("\r");
    const RunResult r = node.Finish();
    EXPECT_EQ(r.exit_code, 0) << r.errors;
  }
  static std::string Walk(const std::string& keys) {
    std::string bytes;
    for (char k : keys) bytes += std::string(1, k) + "\r\r";
    return bytes;
  }

  GameDir dir_;
  std::vector<Room> rooms_;
};

TEST_F(NodesTest, ALevelSaveKeepsTheBodyAnotherNodeLaidDownMeanwhile) {
  const Room store = rooms_[0], a = rooms_[1], b = rooms_[2];
  AddCharacter("BOBBY BLUE", "BOBBY", b, DateDaysAgo(0));
  AddCharacter("ZORBA GREEN", "ZORBA", store, DateDaysAgo(0));

  auto bobby = Enter("BOBBY", "BLUE");  // his copy of level 1 is read now
  auto zorba = Enter("ZORBA", "GREEN");
  zorba->Send(Walk(std::string(1, KeyFor(store, a))));
  QuitHere(*zorba);
  ASSERT_EQ(Level().At(a.x, a.y).Content, kSleeper) << "ZORBA sleeps on a";

  QuitHere(*bobby);
  const MazeRecord level = Level();
  EXPECT_EQ(level.At(a.x, a.y).Content, kSleeper) << "ZORBA's body is still there";
  EXPECT_EQ(level.At(b.x, b.y).Content, kSleeper) << "BOBBY sleeps where he quit";
}

TEST_F(NodesTest, ACharacterIsPlayedOnOneNodeAtATime) {
  const Room store = rooms_[0], a = rooms_[1], b = rooms_[2];
  AddCharacter("ZORBA GREEN", "ZORBA", store, DateDaysAgo(0));

  auto first = Enter("ZORBA", "GREEN");
  dir_.WriteDropFile(CallerDropFile("ZORBA", "GREEN"));
  LiveNode second(dir_);
  ASSERT_TRUE(second.WaitFor("ENTER"));
  second.Send("\r");
  EXPECT_TRUE(second.WaitFor(kInUse)) << second.caller();
  second.Send("\r");
  ASSERT_TRUE(second.WaitFor(kMenu));
  second.Send("p");  // he may not play there either
  EXPECT_TRUE(second.WaitFor(kInUse)) << second.caller();
  second.Send("\r");
  ASSERT_TRUE(second.WaitFor(kMenu));

  first->Send(Walk({KeyFor(store, a), KeyFor(a, b)}));
  QuitHere(*first);
  // The second node leaves after the first has saved: it has nothing of his to write.
  second.Send("q");
  EXPECT_TRUE(second.WaitFor("Now returning to"));
  second.Send("\r");
  const RunResult r = second.Finish();
  EXPECT_EQ(r.exit_code, 0) << r.errors;

  const PlayerRecord zorba = PlayerAt(*dir_.Read("DB/players.db"), 1);
  EXPECT_EQ(zorba.MazeX, b.x);
  EXPECT_EQ(zorba.MazeY, b.y);
  EXPECT_EQ(zorba.MovesLeft, 300 - 4) << "the two steps of the first node";
  EXPECT_EQ(Level().At(b.x, b.y).Content, kSleeper);
  EXPECT_EQ(Level().At(store.x, store.y).Content, kStore);
}

// Alice has not played for 20 days (14 are allowed) and waits in the main menu; Bob enters
// the castle, which purges those away too long; Carol makes a new character; Alice plays.
TEST_F(NodesTest, ACallerInTheMenuIsNotPurgedAndNobodyLosesACharacter) {
  const Room a = rooms_[1], b = rooms_[2];
  AddCharacter("ALICE AMBER", "ALICE", a, DateDaysAgo(20));
  AddCharacter("BOB BROWN", "BOB", b, DateDaysAgo(0));

  auto alice = StartAtMenu("ALICE", "AMBER");
  auto bob = Enter("BOB", "BROWN");
  QuitHere(*bob);
  dir_.WriteDropFile(CallerDropFile("CAROL", "WHITE"));
  const RunResult carol =
      RunMorvekIn(dir_, {},
                  {Send("ENTER", "\r"), Send(kMenu, "p"), Send("Character Name", "carol\r"),
                   Send("is that you who enters?", "\r"), Send("impress the babes.", "w"),
                   Send("ENTER", "\r"), CloseInput(kPrompt)});
  ASSERT_TRUE(carol.steps_done) << carol.errors;
  alice->Send("p");
  ASSERT_TRUE(alice->WaitFor("ENTER"));  // the news
  alice->Send("\r");
  ASSERT_TRUE(alice->WaitFor(kPrompt)) << alice->caller();
  QuitHere(*alice);

  const std::string players = *dir_.Read("DB/players.db");
  ASSERT_EQ(players.size(), 3 * PlayerRecord::kSize);
  EXPECT_EQ(PlayerAt(players, 1).CharacterName.view(), "ALICE");
  EXPECT_EQ(PlayerAt(players, 1).UserName.view(), "ALICE AMBER");
  EXPECT_EQ(PlayerAt(players, 3).CharacterName.view(), "CAROL");
  const std::string copies = *dir_.Read("DB/playmaze.db");
  ASSERT_EQ(copies.size(), 3 * 10 * MazeRecord::kSize);
  EXPECT_EQ(MazeAt(copies, 1).Name.view(), "ALICE AMBER");
  EXPECT_EQ(MazeAt(copies, 21).Name.view(), "CAROL WHITE");
}

// The same story where Alice's slot and block went to Carol all the same (deleted by a node
// that did not see her, or by hand): Alice writes nothing over them, is told her character
// is gone, and may make a new one.
TEST_F(NodesTest, ACallerWhoseSlotWasTakenWritesNothingOverIt) {
  const Room a = rooms_[1];
  AddCharacter("ALICE AMBER", "ALICE", a, DateDaysAgo(20));
  auto alice = StartAtMenu("ALICE", "AMBER");

  dir_.Write("DB/players.db", "");
  dir_.Write("DB/playmaze.db", "");
  SetSquare(a, kEmpty);
  AddCharacter("CAROL WHITE", "CAROL", a, DateDaysAgo(0));
  const std::string players = *dir_.Read("DB/players.db");
  const std::string copies = *dir_.Read("DB/playmaze.db");

  alice->Send("p");
  EXPECT_TRUE(alice->WaitFor(kGone)) << alice->caller();
  alice->Send("\r");
  ASSERT_TRUE(alice->WaitFor(kMenu));
  alice->Send("p");
  EXPECT_TRUE(alice->WaitFor("Character Name")) << "she may make a new character";
  alice->Signal(SIGHUP);
  const RunResult r = alice->Finish();
  EXPECT_EQ(r.exit_code, 0) << r.errors;

  EXPECT_EQ(*dir_.Read("DB/players.db"), players);
  EXPECT_EQ(*dir_.Read("DB/playmaze.db"), copies);
  EXPECT_EQ(Level().At(a.x, a.y).Content, kSleeper) << "Carol's body";
}

}  // namespace
}  // namespace morvek::e2e
