// The installation checker: the default content passes, and each rule fails on a copy of it
// with one fault put in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "combat/gate_record.h"
#include "combat/monster_record.h"
#include "commands.h"
#include "db/maze_record.h"
#include "db/player_record.h"
#include "play/config_record.h"
#include "shops/item_records.h"
#include "shops/trap_record.h"
#include "support/game_fixture.h"

namespace morvek::data {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte as it is, which the record arithmetic relies on. A file that cannot
// be opened reads as an empty string.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the whole file. The stream is a temporary, so it is flushed and closed by the end of
// the statement, before the checker reads the file.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Puts one fault on a line, as the message of a failed check.
std::string Joined(const Faults& faults) {
  std::string all;
  for (const auto& f : faults) all += f.where + ": " + f.what + "\n";
  return all;
}

// The records of a file, changed by `edit`, written back.
template <class Rec, std::size_t Size = Rec::kSize, class Decode, class Encode>
void EditRecords(const fs::path& path, Decode decode, Encode encode,
                 const std::function<void(std::vector<Rec>&)>& edit) {
  // The file is decoded record by record, handed to the edit as a vector that it may also shorten,
  // and encoded again. Bytes after the last whole record are dropped, so faults of file length are
  // made with WriteBytes instead.
  const std::string bytes = ReadBytes(path);
  std::vector<Rec> records;
  for (std::size_t at = 0; at + Size <= bytes.size(); at += Size) {
    // The span looks straight into the bytes read above, and its fixed size lets the decoder
    // accept exactly one record.
    records.push_back(decode(std::span<const std::uint8_t, Size>(
        reinterpret_cast<const std::uint8_t*>(bytes.data() + at), Size)));
  }
  edit(records);
  std::string out;
  for (const Rec& r : records) {
    const auto b = encode(r);
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  WriteBytes(path, out);
}

// The weapon, armour, bargain and vending files share one record layout, so a single helper edits
// them all.
void EditItems(const fs::path& path,
               const std::function<void(std::vector<StoreItemRecord>&)>& edit) {
  EditRecords<StoreItemRecord>(path, DecodeStoreItem, EncodeStoreItem, edit);
}

// The position of the first item with `code` on `level` (1-based) of a five-per-level file.
std::size_t ItemOnLevel(const std::vector<StoreItemRecord>& items, int level, char code) {
  // Level 4, for example, covers indexes 15 to 19, which are records 16 to 20 in the checker's
  // count from 1.
  for (std::size_t i = 5 * (level - 1); i < 5u * level; ++i) {
    if (items[i].ItemCode == static_cast<std::uint8_t>(code)) return i;
  }
  // The failure is recorded without stopping the test, so an index is still needed; 0 keeps the
  // caller's access within a file that has records.
  ADD_FAILURE() << "no item " << code << " on level " << level;
  return 0;
}

// One row of the rule table: a single change to sound content, and the parts of the fault that
// must come of it. Both texts are looked for anywhere in the fault, so they can leave out the
// temporary directory and the end of a message.
struct Breakage {
  const char* name;
  std::function<void(const fs::path& out)> mutate;
  const char* where;  // expected at the end of the fault's place, or in it
  const char* what;   // expected in the fault's message
};

// GoogleTest finds this by argument-dependent lookup and shows the name; without it a parameter
// would be printed as raw bytes.
void PrintTo(const Breakage& b, std::ostream* os) { *os << b.name; }

class CheckDefaultContent : public ::testing::Test {
 protected:
  // Compiles the content anew for every test, so a test may move or damage the files without
  // touching the next one's. The fatal check keeps a test body from running on content that did
  // not compile.
  void SetUp() override {
    out_ = dir_.path() / "out";
    const Faults faults = CompileContent(MORVEK_CONTENT_SOURCE_DIR, out_.string());
    ASSERT_TRUE(faults.empty()) << Joined(faults);
  }
  testing::TempGameDir dir_;
  fs::path out_;
};

// The ground for the rule tests below: as the untouched content has no faults, a fault found there
// comes from the change made to it.
TEST_F(CheckDefaultContent, PassesTheChecker) {
  const Faults faults = CheckInstallation(out_.string());
  EXPECT_TRUE(faults.empty()) << Joined(faults);
}

// A game directory: MORVEK.CFG names the directories (in any case) and the title count.
TEST_F(CheckDefaultContent, FindsTheDirectoriesThroughTheConfiguration) {
  const fs::path game = dir_.path() / "game";
  fs::create_directories(game / "Data");
  // The directories get names that differ from the compiled ones, so only the paths in MORVEK.CFG
  // can lead the checker to them.
  fs::rename(out_ / "LEVELS", game / "Data" / "lvl");
  fs::rename(out_ / "MONSTER", game / "beasts");
  fs::rename(out_ / "ANSI", game / "screens");
  ConfigRecord config = DefaultConfig();
  // On disk this is Data/lvl: the backslashes and the case must both be resolved. The next two
  // paths add a drive letter and a leading dot.
  config.LevelPath = Text("DATA\\LVL\\");
  config.MonsterPath = Text("C:BEASTS\\");
  config.AnsiPath = Text(".\\Screens\\");
  config.TitleScreenCount = 2;
  const auto bytes = EncodeConfig(config);
  WriteBytes(game / "MORVEK.CFG", std::string(bytes.begin(), bytes.end()));
  Faults faults = CheckInstallation(game.string());
  EXPECT_TRUE(faults.empty()) << Joined(faults);

  // The content has two title screens, so a count of three asks for title3.ans and nothing else
  // changes.
  config.TitleScreenCount = 3;
  const auto three = EncodeConfig(config);
  WriteBytes(game / "MORVEK.CFG", std::string(three.begin(), three.end()));
  faults = CheckInstallation(game.string());
  ASSERT_EQ(faults.size(), 1u) << Joined(faults);
  EXPECT_EQ(faults[0].what, "the screen title3.ans is missing");
}

// The database of a game directory: a control byte in a stored name is a fault (a terminal
// that sends DEL for Backspace once left one there), a CP437 glyph is not.
TEST_F(CheckDefaultContent, ReportsControlBytesInStoredNames) {
  // The compiled output itself serves as the game directory here; it only needs a configuration
  // and a database.
  const fs::path game = out_;
  fs::create_directories(game / "db");
  ConfigRecord config = DefaultConfig();
  config.LevelPath = Text("LEVELS\\");
  config.MonsterPath = Text("MONSTER\\");
  config.AnsiPath = Text("ANSI\\");
  config.DatabasePath = Text("db\\");
  config.TitleScreenCount = 2;
  const auto cfg = EncodeConfig(config);
  WriteBytes(game / "MORVEK.CFG", std::string(cfg.begin(), cfg.end()));
  // Builds one encoded player record. The names go in as raw bytes, so a control byte reaches the
  // file as given.
  const auto player = [](std::string_view user, std::string_view character) {
    PlayerRecord p;
    p.UserName = Text::Bytes(user);
    p.CharacterName = Text::Bytes(character);
    const auto b = EncodePlayer(p);
    return std::string(b.begin(), b.end());
  };
  // Records 1 and 3 carry a control byte, one in the character name and the other in the user
  // name. Record 2 has only a CP437 letter and must give no fault.
  WriteBytes(game / "db" / "players.db", player("Jo Tester", "ROBIN\x7F") +
                                             player("Sam", Text("ÉLAN").view()) +
                                             player("Al\x08", "AL"));
  MazeRecord copy;
  copy.Name = Text::Bytes("Sam\x1B");
  const auto maze = EncodeMaze(copy);
  const auto blank = EncodeMaze(MazeRecord{});
  // A caller's block is ten maze records: his copy of the first level, then the rest.
  std::string block(maze.begin(), maze.end());
  for (int level = 2; level <= 10; ++level) block.append(blank.begin(), blank.end());
  WriteBytes(game / "db" / "playmaze.db", block);
  WriteBytes(game / "db" / "mail0001.db", "KEEP\r\nROBIN\r\nSAM\r\n01/02/96\r\n10:00\r\nHi\r\n");
  // The mail file with the fault has its name in capitals, so the search must take either case.
  // The bad byte is in the second line, the recipient; the message above is the same without it.
  WriteBytes(game / "db" / "MAIL0002.DB",
             "KEEP\r\nROBIN\x7F\r\nSAM\r\n01/02/96\r\n10:00\r\nHi\r\n");
  const Faults faults = CheckInstallation(game.string());
  // The exact count shows that the sound player, the nine blank mazes and the first message add
  // nothing. The faults come in the order players, mazes, mail.
  ASSERT_EQ(faults.size(), 4u) << Joined(faults);
  EXPECT_TRUE(faults[0].where.ends_with("players.db record 1")) << faults[0].where;
  EXPECT_EQ(faults[0].what, "the character name holds the control byte 7Fh");
  EXPECT_TRUE(faults[1].where.ends_with("players.db record 3")) << faults[1].where;
  EXPECT_EQ(faults[1].what, "the user name holds the control byte 08h");
  EXPECT_TRUE(faults[2].where.ends_with("playmaze.db record 1")) << faults[2].where;
  EXPECT_EQ(faults[2].what, "the owner's name holds the control byte 1Bh");
  EXPECT_TRUE(faults[3].where.ends_with("MAIL0002.DB")) << faults[3].where;
  EXPECT_EQ(faults[3].what, "the recipient holds the control byte 7Fh");
}

// A game directory copied whole still names the original's content in its MORVEK.CFG: the
// check reads the copy's own files, and a directory whose content lies outside it (a node
// directory) is not called clean.
TEST_F(CheckDefaultContent, ChecksTheFilesOfACopiedGameDirectory) {
  const fs::path original = dir_.path() / "original";
  fs::create_directories(original);
  for (const char* part : {"LEVELS", "MONSTER", "ANSI"}) fs::rename(out_ / part, original / part);
  ConfigRecord config = DefaultConfig();
  // Absolute paths into the original: once copied, the configuration still points away from the
  // copy.
  config.LevelPath = Text::FromUtf8((original / "LEVELS").string() + "/");
  config.MonsterPath = Text::FromUtf8((original / "MONSTER").string() + "/");
  config.AnsiPath = Text::FromUtf8((original / "ANSI").string() + "/");
  config.DatabasePath = Text::FromUtf8((original / "DB").string() + "/");
  config.TitleScreenCount = 2;
  const auto bytes = EncodeConfig(config);
  WriteBytes(original / "MORVEK.CFG", std::string(bytes.begin(), bytes.end()));
  fs::create_directories(original / "DB");
  // An empty file holds no records and no partial one, so the original passes the check at the
  // end.
  WriteBytes(original / "DB/players.db", "");
  const fs::path copy = dir_.path() / "copy";
  fs::copy(original, copy, fs::copy_options::recursive);
  const std::string gate = ReadBytes(copy / "LEVELS/GATE.DAT");
  // Cutting 7 bytes leaves the last 90-byte gate record incomplete, which counts twice: as a
  // partial record and as one gate too few. With the torn player file that makes the three faults
  // expected below.
  WriteBytes(copy / "LEVELS/GATE.DAT", gate.substr(0, gate.size() - 7));
  WriteBytes(copy / "DB/players.db", "torn");

  std::vector<CheckedDir> checked;
  const Faults faults = CheckInstallation(copy.string(), &checked);
  ASSERT_EQ(faults.size(), 3u) << Joined(faults);  // a short file: also too few records
  EXPECT_EQ(faults[0].where, (copy / "LEVELS/GATE.DAT").string()) << Joined(faults);
  EXPECT_EQ(faults[2].where, (copy / "DB/players.db").string()) << Joined(faults);
  // Levels, monsters, screens and database, one entry each.
  ASSERT_EQ(checked.size(), 4u);
  for (const CheckedDir& d : checked) {
    EXPECT_TRUE(d.inside) << d.path;
    // The path actually read lies in the copy, while the configured one still names the original;
    // the two are kept apart so that the report can show both.
    EXPECT_EQ(fs::path(d.path).parent_path(), copy);
    EXPECT_EQ(fs::path(d.configured).parent_path(), original);
  }
  // The original is still without faults, so those above can only have come from the copy's own
  // files.
  EXPECT_TRUE(CheckInstallation(original.string()).empty());

  const fs::path node = dir_.path() / "node1";
  fs::create_directories(node);
  // The node directory gets the configuration alone, so the content can be found only where the
  // configuration names it.
  fs::copy_file(original / "MORVEK.CFG", node / "MORVEK.CFG");
  const Faults node_faults = CheckInstallation(node.string(), &checked);
  EXPECT_TRUE(node_faults.empty()) << Joined(node_faults);
  const std::string verdict = DescribeCheck(node.string(), checked, node_faults);
  EXPECT_NE(verdict.find("read ANSI from " + (original / "ANSI").string() +
                         " (named by MORVEK.CFG, outside " + node.string() + ")"),
            std::string::npos)
      << verdict;
  // No fault was found, yet the verdict must not say so of the node directory, because the files
  // that were read lie elsewhere.
  EXPECT_EQ(verdict.find(node.string() + ": no faults found\n"), std::string::npos) << verdict;
}

class CheckRules : public CheckDefaultContent, public ::testing::WithParamInterface<Breakage> {};

// The change is made after SetUp has compiled the content, and the check then runs on the result.
// One change can bring several faults, as a cut file does, so it is enough that one of them
// matches in both place and message.
TEST_P(CheckRules, NamesTheFault) {
  const Breakage& b = GetParam();
  b.mutate(out_);
  const Faults faults = CheckInstallation(out_.string());
  bool found = false;
  for (const auto& f : faults) {
    found = found || (f.where.find(b.where) != std::string::npos &&
                      f.what.find(b.what) != std::string::npos);
  }
  EXPECT_TRUE(found) << "wanted ..." << b.where << ": ..." << b.what << "...\ngot:\n"
                     << Joined(faults);
}

// One full line of a side panel: the escape moves the cursor from column 1 to 2, past the border,
// and the 28 characters then fill columns 2 to 29.
const std::string kPanelLine = "\033[C" + std::string(28, 'x') + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Rules, CheckRules,
    ::testing::Values(
        Breakage{"MissingFile", [](const fs::path& o) { fs::remove(o / "LEVELS/TRAP.DAT"); },
                 "LEVELS/TRAP.DAT", "missing"},
        Breakage{"PartialRecord",
                 [](const fs::path& o) {
                   // Three bytes after the last record leave every gate whole, so the only thing
                   // wrong is the length.
                   WriteBytes(o / "LEVELS/GATE.DAT", ReadBytes(o / "LEVELS/GATE.DAT") + "abc");
                 },
                 "GATE.DAT", "not a whole number of 90-byte records"},
        Breakage{"TooFewMonsters",
                 [](const fs::path& o) {
                   // One monster short of the 20 needed, the nearest count that must be refused.
                   EditRecords<MonsterRecord>(o / "MONSTER/LEVEL3.DAT", DecodeMonster,
                                              EncodeMonster, [](auto& m) { m.resize(19); });
                 },
                 "LEVEL3.DAT", "holds 19 monsters; the game needs 20"},
        Breakage{"OneMonster",
                 [](const fs::path& o) {
                   // A single record also tests the singular in the message.
                   EditRecords<MonsterRecord>(o / "MONSTER/LEVEL4.DAT", DecodeMonster,
                                              EncodeMonster, [](auto& m) { m.resize(1); });
                 },
                 "LEVEL4.DAT", "holds 1 monster; the game needs 20"},
        Breakage{"TooFewWeapons",
                 [](const fs::path& o) {
                   EditItems(o / "LEVELS/weapon.dat", [](auto& items) { items.pop_back(); });
                 },
                 "weapon.dat", "holds 49 weapons; the game needs 50"},
        Breakage{"TooFewLevelNames",
                 [](const fs::path& o) {
                   const std::string b = ReadBytes(o / "LEVELS/castle.dat");
                   // A level name takes 21 bytes, so this keeps the first 189: nine whole names
                   // and no partial one.
                   WriteBytes(o / "LEVELS/castle.dat", b.substr(0, 9 * 21));
                 },
                 "castle.dat", "holds 9 level names"},
        Breakage{"DuplicateStrength",
                 [](const fs::path& o) {
                   // Index 7 is record 8 in the message. It takes the strength of record 3, and
                   // the fault is expected at the later of the two.
                   EditItems(o / "LEVELS/armour.dat",
                             [](auto& items) { items[7].ItemCode = items[2].ItemCode; });
                 },
                 "armour.dat record 8", "is used twice (also at "},
        Breakage{"StrengthZero",
                 [](const fs::path& o) {
                   EditItems(o / "LEVELS/weapon.dat", [](auto& items) { items[0].ItemCode = 0; });
                 },
                 "weapon.dat record 1", "weapon strength 0"},
        Breakage{"MissingTrapItem",
                 [](const fs::path& o) {
                   // The level keeps its five items and loses only the '2' one, which becomes a
                   // potion. The fault belongs to the level as a whole and is expected at its
                   // first record, 16.
                   EditItems(o / "LEVELS/bargin.dat",
                             [](auto& items) { items[ItemOnLevel(items, 4, '2')].ItemCode = 'H'; });
                 },
                 "bargin.dat record 16", "level 4 has 0 '2' trap items"},
        Breakage{"TrapItemsInTheWrongOrder",
                 [](const fs::path& o) {
                   // Exchanging the two codes leaves one item of each kind on level 2, so the
                   // counts still hold and only the order is wrong.
                   EditItems(o / "LEVELS/bargin.dat", [](auto& items) {
                     std::swap(items[ItemOnLevel(items, 2, '1')].ItemCode,
                               items[ItemOnLevel(items, 2, '2')].ItemCode);
                   });
                 },
                 "bargin.dat", "level 2: the '2' trap item comes before the '1' item"},
        Breakage{"UnknownLetter",
                 [](const fs::path& o) {
                   EditItems(o / "LEVELS/vend.dat", [](auto& items) { items[4].ItemCode = 'Z'; });
                 },
                 "vend.dat record 5", "item letter 'Z' is not in the item table"},
        Breakage{"FreePotions",
                 [](const fs::path& o) {
                   EditItems(o / "LEVELS/bargin.dat",
                             [](auto& items) { items[ItemOnLevel(items, 1, 'H')].ItemPrice = 0; });
                 },
                 "bargin.dat record 1", "potions with price 0"},
        Breakage{"InfoMissingForALetter",
                 [](const fs::path& o) {
                   EditRecords<ItemInfoRecord>(
                       o / "LEVELS/barinfo.dat", DecodeItemInfo, EncodeItemInfo, [](auto& infos) {
                         // The item stays on sale while its description goes; the checker has to
                         // compare the two files to notice.
                         std::erase_if(infos,
                                       [](const auto& i) { return i.InfoKey.view() == "T"; });
                       });
                 },
                 "barinfo.dat", "no information entry with the key \"T\" (sold by the"},
        Breakage{"InfoMissingForATrap",
                 [](const fs::path& o) {
                   EditRecords<ItemInfoRecord>(
                       o / "LEVELS/barinfo.dat", DecodeItemInfo, EncodeItemInfo, [](auto& infos) {
                         // The keys are texts and not single letters: this one has two characters.
                         std::erase_if(infos,
                                       [](const auto& i) { return i.InfoKey.view() == "20"; });
                       });
                 },
                 "barinfo.dat", "no information entry with the key \"20\""},
        Breakage{"OverlongText",
                 [](const fs::path& o) {
                   std::string b = ReadBytes(o / "LEVELS/store-k.dat");
                   // The first byte of a record is the length of its text, and three record sizes
                   // in is the start of record 4. A length of 90 claims more than the 78
                   // characters the field can hold.
                   b[KeeperLine::kSize * 3] = static_cast<char>(90);
                   WriteBytes(o / "LEVELS/store-k.dat", b);
                 },
                 "store-k.dat record 4",
                 "the keeper line has length 90, more than its capacity of 78"},
        Breakage{"BadTrapEffect",
                 [](const fs::path& o) {
                   EditRecords<TrapRecord>(o / "LEVELS/TRAP.DAT", DecodeTrap, EncodeTrap,
                                           [](auto& t) { t[5].TrapEffect = 'Q'; });
                 },
                 "TRAP.DAT record 6", "trap effect 'Q' is not one of H, C, M, L, X"},
        Breakage{"TrapBoundsReversed",
                 [](const fs::path& o) {
                   EditRecords<TrapRecord>(o / "LEVELS/TRAP.DAT", DecodeTrap, EncodeTrap,
                                           [](auto& t) {
                                             // Either bound could stand alone; the fault is that 9
                                             // to 3 is no range.
                                             t[0].TrapLow = 9;
                                             t[0].TrapHigh = 3;
                                           });
                 },
                 "TRAP.DAT record 1", "the upper bound is below the lower one"},
        Breakage{"CashTrapOver100",
                 [](const fs::path& o) {
                   EditRecords<TrapRecord>(o / "LEVELS/TRAP.DAT", DecodeTrap, EncodeTrap,
                                           [](auto& t) { t[2].TrapHigh = 150; });
                 },
                 "TRAP.DAT record 3", "is above 100"},
        Breakage{"PanelTooWide",
                 [](const fs::path& o) {
                   // The 28 characters end at column 29, so the y lands on column 30, the first
                   // one outside. The panel's first line is row 2 of the screen, which is why the
                   // fault names that row.
                   WriteBytes(o / "ANSI/gatek2.ans", "\033[C" + std::string(28, 'x') + "y\r\n");
                 },
                 "gatek2.ans", "writes at column 30, row 2, outside the side panel"},
        Breakage{"PanelOnTheBorder",
                 [](const fs::path& o) { WriteBytes(o / "ANSI/key5.ans", "x\r\n"); }, "key5.ans",
                 "writes at column 1, row 2"},
        Breakage{"PanelTooTall",
                 [](const fs::path& o) {
                   std::string b;
                   // Eleven lines starting at row 2 reach row 12, one row too many for the panel.
                   for (int i = 0; i < 11; ++i) b += kPanelLine;
                   WriteBytes(o / "ANSI/vending.ans", b);
                 },
                 "vending.ans", "row 12"},
        Breakage{"PanelJumpsIntoTheMap",
                 [](const fs::path& o) { WriteBytes(o / "ANSI/genstore.ans", "\033[5;40Hx"); },
                 "genstore.ans", "writes at column 40, row 5"},
        Breakage{"PanelClearsTheScreen",
                 [](const fs::path& o) { WriteBytes(o / "ANSI/key9.ans", "\033[2J"); }, "key9.ans",
                 "clears the whole screen"},
        Breakage{"PanelErasesTheLine",
                 [](const fs::path& o) { WriteBytes(o / "ANSI/key8.ans", "\033[C\033[K"); },
                 "key8.ans", "erases to the line's end"},
        Breakage{
            "ScreenTooWide",
            [](const fs::path&
                   o) { WriteBytes(o / "ANSI/story.ans", "ok\r\n" + std::string(81, '-') + "\r\n"); },
            "story.ans", "a line runs past column 80 (row 2)"},
        Breakage{"ScreenMissing", [](const fs::path& o) { fs::remove(o / "ANSI/key7.ans"); },
                 "ANSI", "the screen key7.ans is missing"},
        Breakage{"NoRunLines", [](const fs::path& o) { WriteBytes(o / "LEVELS/run.txt", ""); },
                 "run.txt", "holds 0 lines"}),
    [](const ::testing::TestParamInfo<Breakage>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvek::data
