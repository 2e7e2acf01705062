// A caller's whole visit with the built program: a new caller creates a magician, walks two
// rooms from the store and quits there; he calls again, wakes up on that square and moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "combat/monster_record.h"
#include "db/maze_record.h"
#include "db/mazes.h"
#include "e2e/harness.h"
#include "support/caller_screen.h"
#include "text/text.h"

namespace morvek::e2e {
namespace {

// A square of the maze grid, counted from 1. Neighbouring rooms are two squares apart, and the
// square between them tells whether a wall stands there.
struct Room {
  int x, y;
};

// at() throws on a file that is too short, and the cast keeps bytes from 128 up from turning
// negative.
std::uint8_t Byte(const std::string& file, std::size_t offset) {
  return static_cast<std::uint8_t>(file.at(offset));
}

// A walk of two steps from the store through empty rooms: the store, a, b.
std::array<Room, 3> TwoEmptyRooms(const MazeRecord& level) {
  struct Move {
    char key;
    int dx, dy;
  };
  // y grows downwards, so '8' (up) takes one from y. The order of the keys decides which walk is
  // found first.
  const Move moves[] = {{'8', 0, -1}, {'2', 0, 1}, {'4', -1, 0}, {'6', 1, 0}};
  const auto empty = [&](int x, int y) { return level.At(x, y).Content == kEmpty; };
  const Room store{kStoreX, kStoreY};
  for (const Move& m1 : moves) {
    const Room a{store.x + 2 * m1.dx, store.y + 2 * m1.dy};
    // The first step may not be '6', though the second may; KeyFor must give back the same keys
    // for the rooms chosen here.
    if (m1.key == '6' || !MazeRecord::OnGrid(a.x, a.y)) continue;
    if (level.At(store.x + m1.dx, store.y + m1.dy).Wall != 0 || !empty(a.x, a.y)) continue;
    for (const Move& m2 : moves) {
      const Room b{a.x + 2 * m2.dx, a.y + 2 * m2.dy};
      // Leaves out the step straight back, which would make b the store again.
      if (!MazeRecord::OnGrid(b.x, b.y) || (b.x == store.x && b.y == store.y)) continue;
      if (level.At(a.x + m2.dx, a.y + m2.dy).Wall != 0 || !empty(b.x, b.y)) continue;
      return {store, a, b};
    }
  }
  // ADD_FAILURE does not end the test, so three valid rooms are still returned for the caller to
  // index.
  ADD_FAILURE() << "no two empty rooms next to the store";
  return {store, store, store};
}

// Expects two rooms in one line, as TwoEmptyRooms picks them; whatever is not up, down or left
// comes out as '6'.
char KeyFor(const Room& from, const Room& to) {
  if (to.y < from.y) return '8';
  if (to.y > from.y) return '2';
  if (to.x < from.x) return '4';
  return '6';
}

// Each step is its key and two Enters: {'8', '4'} gives "8\r\r4\r\r".
std::string Walk(const std::vector<char>& keys) {
  std::string bytes;
  for (char k : keys) bytes += std::string(1, k) + "\r\r";
  return bytes;
}

// The file layouts, written out here rather than taken from the code under test: a maze
// record's cells run column by column from byte 26, two bytes each (Wall or Seen, Content).
std::size_t CellOffset(int x, int y) {
  // A column takes 46 bytes, 23 squares of two. Square 3,5 is at 26 + 2 * 46 + 4 * 2 = 126, its
  // Content at 127.
  return 26 + static_cast<std::size_t>(x - 1) * 46 + static_cast<std::size_t>(y - 1) * 2;
}

// Little-endian numbers of a player record.
int Word(const std::string& file, std::size_t offset) {
  // The shift binds tighter than the |, so bytes 0x2C 0x01 give 0x2C + 0x100 = 300.
  return Byte(file, offset) | Byte(file, offset + 1) << 8;
}
// The low word comes first. The halves are joined unsigned, so that a high word with its top bit
// set is not shifted into the sign of an int.
std::int32_t Long(const std::string& file, std::size_t offset) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(Word(file, offset)) |
                                   static_cast<std::uint32_t>(Word(file, offset + 2)) << 16);
}

TEST(Visit, NewMagicianWalksSleepsAndWakesUpWhereHeLay) {
  GameDir dir;
  const ConfigRecord& config = dir.config;
  WriteHarmlessCastle(dir);
  const RunResult reset = RunMorvekIn(dir, {"RESET"}, {Send("", "Y")});
  ASSERT_EQ(reset.exit_code, 0) << reset.errors;
  // The walk is chosen from the mazes.db that the reset left, so it has to be read after that run
  // and before the first call.
  const std::array<Room, 3> path = TwoEmptyRooms(MazeAt(*dir.Read("DB/mazes.db"), 1));
  const Room a = path[1];
  const Room b = path[2];
  dir.WriteDropFile(CallerDropFile());

  // First call: a new character, two steps, quit.
  const std::string walk = Walk({KeyFor(path[0], a), KeyFor(a, b)}) + "qy";
  std::vector<Step> steps = MakeCharacter("merlin");
  steps.insert(steps.end(), {Send("What is thy wish, master : ", walk),
                             Send("Player Rankings (Y/n) :", "n"), Send("Now returning to", "\r")});
  const RunResult first = RunMorvekIn(dir, {}, steps);
  ASSERT_TRUE(first.steps_done) << first.errors;
  ASSERT_EQ(first.exit_code, 0) << first.errors;

  const std::string players = *dir.Read("DB/players.db");
  // One record of 172 bytes, so the offsets below count from the start of the file.
  ASSERT_EQ(players.size(), 172u);
  EXPECT_EQ(Byte(players, 0), 0) << "in use";
  // The first byte is the length, 0x0A for ten letters. A hex escape takes in every hex digit
  // after it, so a name beginning with A to F would need its literal split after the length.
  EXPECT_EQ(players.substr(1, 11), "\x0AJOHN SMITH");
  EXPECT_EQ(players.substr(27, 7), "\x06MERLIN");
  EXPECT_EQ(Byte(players, 48), 1) << "alive";
  EXPECT_EQ(Byte(players, 64), 'M');
  EXPECT_EQ(Byte(players, 65), 1) << "character level";
  EXPECT_EQ(Byte(players, 66), 1) << "maze level";
  EXPECT_EQ(Byte(players, 69), b.x);
  EXPECT_EQ(Byte(players, 70), b.y);
  EXPECT_EQ(Word(players, 71), 10) << "offense";
  EXPECT_EQ(Word(players, 73), 12) << "defense";
  EXPECT_EQ(Word(players, 75), 8) << "wisdom";
  EXPECT_EQ(Word(players, 77), 21) << "health";
  EXPECT_EQ(Word(players, 79), 21) << "max health";
  EXPECT_EQ(Word(players, 81), 1) << "experience";
  EXPECT_EQ(Byte(players, 83), 9) << "find percent";
  EXPECT_EQ(Long(players, 84), config.StartingCash);
  // Going to the next room costs two moves, so two steps take four.
  EXPECT_EQ(Word(players, 88), config.MovesPerDay - 4) << "two steps";

  const std::string copies = *dir.Read("DB/playmaze.db");
  ASSERT_EQ(copies.size(), 10 * 1820u) << "a block of ten, appended";
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(copies.substr(k * 1820u, 11), "\x0AJOHN SMITH") << "record " << k + 1;
  }
  // No record offset is added, so this reads the first copy of the block, level 1. The first byte
  // of a cell is Seen here, and the store he set out from counts too.
  for (const Room& r : path) {
    EXPECT_EQ(Byte(copies, CellOffset(r.x, r.y)), 1) << "seen: " << r.x << "," << r.y;
  }
  const std::string mazes = *dir.Read("DB/mazes.db");
  // The + 1 goes from the Wall byte to the Content of the same square.
  EXPECT_EQ(Byte(mazes, CellOffset(b.x, b.y) + 1), 'P') << "asleep where he quit";
  EXPECT_EQ(Byte(mazes, CellOffset(a.x, a.y) + 1), ' ');
  EXPECT_NE(dir.Read("DB/news.db")->find("MERLIN has entered the castle!"), std::string::npos);

  // Second call: he wakes up on b, steps back to a and quits there.
  const RunResult second = RunMorvekIn(
      dir, {},
      {Send("ENTER", "\r"), Send("Compiled Janurary 29, 1996", "p"), Send("ENTER", "\r"),
       Send("What is thy wish, master : ", Walk({KeyFor(b, a)}) + "qy"),
       Send("Player Rankings (Y/n) :", "n"), Send("Now returning to", "\r")});
  ASSERT_TRUE(second.steps_done) << second.errors;
  ASSERT_EQ(second.exit_code, 0) << second.errors;
  const std::string prompt = "What is thy wish, master : ";
  // The same screen on both kinds of caller terminal.
  for (const morvek::testing::CallerTerminal kind : morvek::testing::kCallerTerminals) {
    SCOPED_TRACE(kind);
    morvek::testing::CallerScreen seen(kind);
    // Cut after the first prompt, so the screen is the one he woke up to, before his step back
    // changes it.
    seen.FeedReceived(second.caller.substr(0, second.caller.find(prompt) + prompt.size()));
    // Two maze rows share one screen row, hence y / 2: rows 2 and 3 both fall on 1.
    EXPECT_EQ(seen.At(b.x + 31, b.y / 2), Text("▄")[0]);
    EXPECT_EQ(seen.Foreground(b.x + 31, b.y / 2), 9) << "his own red marker, not a body";
    EXPECT_EQ(seen.Row(19).substr(0, 36), "[LEVEL1] What is thy wish, master :");
  }

  const std::string after = *dir.Read("DB/mazes.db");
  EXPECT_EQ(Byte(after, CellOffset(b.x, b.y) + 1), ' ') << "the body he woke from is gone";
  EXPECT_EQ(Byte(after, CellOffset(a.x, a.y) + 1), 'P');
  const std::string again = *dir.Read("DB/players.db");
  EXPECT_EQ(Byte(again, 69), a.x);
  EXPECT_EQ(Byte(again, 70), a.y);
  // The count runs on from the first call: three steps in all at two moves each.
  EXPECT_EQ(Word(again, 88), config.MovesPerDay - 6);
}

}  // namespace
}  // namespace morvek::e2e
