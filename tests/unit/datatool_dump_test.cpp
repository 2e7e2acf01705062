// Dumps of the game's database files: readable, and (the record files) valid TOML.
#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "db/maze_record.h"
#include "db/player_record.h"
#include "dump.h"
#include "play/config_record.h"
#include "shops/vend_record.h"
#include "support/game_fixture.h"

namespace morvek::data {
namespace {

namespace fs = std::filesystem;

// Encodes records to bytes, writes them to a temporary file under a name the game uses, and
// compares the text dumped from it. Player, machine and configuration dumps are parsed back as
// TOML, so a syntax error fails the test as surely as a wrong value; maze dumps are searched as
// plain text. Records are appended back to back with nothing between them, which is how the tests
// build files of several records.
template <class Bytes>
void Append(std::string& out, const Bytes& bytes) {
  out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class Dumps : public ::testing::Test {
 protected:
  // The name matters as much as the bytes: the same content under an unknown name is refused. A
  // failed dump is recorded and returned as empty text, because a fatal assertion cannot be used
  // in a function that returns a value.
  std::string Dump(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_.path() / name;
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // DumpFile opens the path.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    std::string error;
    const auto text = DumpFile(path.string(), error);
    EXPECT_TRUE(text) << error;
    return text.value_or("");
  }
  testing::TempGameDir dir_;
};

TEST_F(Dumps, PlayersAsRecords) {
  PlayerRecord a;
  a.UserName = Text("Ann Caller");
  a.CharacterName = Text("Annabel");
  PlayerRecord b;
  // The quotes must be escaped in the dump for the parsed name to come back unchanged.
  b.CharacterName = Text("Zed \"the\" Bold");
  b.Cash = -5;
  b.AttackPhrase2 = Text("bonked");
  std::string bytes;
  Append(bytes, EncodePlayer(a));
  Append(bytes, EncodePlayer(b));
  const toml::table t = toml::parse(Dump("players.db", bytes));
  const toml::array& players = *t["player"].as_array();
  ASSERT_EQ(players.size(), 2u);
  EXPECT_EQ(players[0].as_table()->get("UserName")->value<std::string>(), "Ann Caller");
  EXPECT_EQ(players[1].as_table()->get("record")->value<int>(), 2);
  EXPECT_EQ(players[1].as_table()->get("CharacterName")->value<std::string>(), "Zed \"the\" Bold");
  EXPECT_EQ(players[1].as_table()->get("Cash")->value<int>(), -5);
  // The numbered phrase fields come out as one array counted from 0, so AttackPhrase2 is element
  // 1.
  EXPECT_EQ((*players[1].as_table()->get("AttackPhrases")->as_array())[1].value<std::string>(),
            "bonked");
}

TEST_F(Dumps, MazesAsDrawnMaps) {
  MazeRecord m;
  m.Name = Text("The Soggy Cellars");
  for (int x = 2; x <= 38; ++x) m.At(x, 10).Wall = 0;
  m.At(38, 10).Content = 'S';
  m.At(4, 10).Content = 7;
  m.At(20, 10).Content = 'G';
  std::string bytes;
  Append(bytes, EncodeMaze(m));
  const std::string text = Dump("mazes.db", bytes);
  EXPECT_NE(text.find("# record 1 (level 1): The Soggy Cellars\n"), std::string::npos);
  // After a two-space margin, column 1 is wall, 2-3 open, 4 the trap, 5-19 open, 20 the G, 21-37
  // open, 38 the S and 39 wall.
  const std::string row10 = "  #" + std::string(2, ' ') + "^" + std::string(15, ' ') + "G" +
                            std::string(17, ' ') + "S#\n";
  EXPECT_NE(text.find(row10), std::string::npos) << text;
  // The map shows a trap only as ^, so its number is listed separately.
  EXPECT_NE(text.find("traps: (4,10)=7"), std::string::npos);

  MazeRecord copy;
  copy.Name = Text("Ann Caller");
  for (auto& column : copy.Cells) {
    for (auto& cell : column) cell.Wall = 0;
  }
  std::string copies;
  // Eleven copies are the fewest that reach a second block: record 11 follows ten levels, giving
  // block 2, level 1.
  for (int i = 0; i < 11; ++i) Append(copies, EncodeMaze(copy));
  EXPECT_NE(Dump("playmaze.db", copies).find("# record 11 (block 2, level 1): Ann Caller"),
            std::string::npos);
}

TEST_F(Dumps, MachinesAndConfiguration) {
  std::string machines;
  Append(machines, EncodeVendingMachine({3, 14, 20, 2}));
  const toml::table v = toml::parse(Dump("VENDING.DB", machines));
  const toml::table& first = *(*v["machine"].as_array())[0].as_table();
  EXPECT_EQ(first.get("MachineLevel")->value<int>(), 3);
  EXPECT_EQ(first.get("MachineKind")->value<int>(), 2);

  std::string config;
  Append(config, EncodeConfig(DefaultConfig()));
  const toml::table c = toml::parse(Dump("morvek.cfg", config));
  EXPECT_EQ(c["CastleName"].value<std::string>(), "The Castle");
  EXPECT_EQ(c["MovesPerDay"].value<int>(), 300);
  // A file too short to decode still yields a dump, with the problem stated in its text.
  EXPECT_NE(Dump("MORVEK.CFG", "short").find("shorter than its 371-byte record"),
            std::string::npos);
}

TEST_F(Dumps, DamagedAndUnknownFiles) {
  std::string bytes;
  Append(bytes, EncodeVendingMachine({1, 2, 2, 1}));
  bytes += "xy";
  EXPECT_NE(Dump("vending.db", bytes).find("ends in 2 bytes that are not a whole record"),
            std::string::npos);

  const fs::path other = dir_.path() / "notes.doc";
  std::ofstream(other) << "hello";
  std::string error;
  EXPECT_FALSE(DumpFile(other.string(), error));
  EXPECT_NE(error.find("not a file of the game"), std::string::npos);
  // This test writes no players.db, so a known name gets as far as the failed read.
  EXPECT_FALSE(DumpFile((dir_.path() / "players.db").string(), error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

}  // namespace
}  // namespace morvek::data
