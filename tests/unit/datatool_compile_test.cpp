// The content compiler: the default content compiles and dumps back to its source values,
// and a source with a fault is refused, naming the place, with nothing written.
#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "commands.h"
#include "dump.h"
#include "support/game_fixture.h"

namespace morvek::data {
namespace {

namespace fs = std::filesystem;

// The tests only read this directory; a test that needs a fault in the content edits a copy of it.
const fs::path kSource = MORVEK_CONTENT_SOURCE_DIR;

// Binary mode keeps CR LF pairs as they are on disk, which the run.txt check below depends on. A
// file that cannot be opened gives an empty string, not an error.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A dump that fails is recorded with its message as a non-fatal failure and gives an empty string,
// so the caller goes on to its own comparison.
std::string Dump(const fs::path& path) {
  std::string error;
  const auto text = DumpFile(path.string(), error);
  EXPECT_TRUE(text) << error;
  return text.value_or("");
}

// One line for each fault, used in failure messages.
std::string Joined(const Faults& faults) {
  std::string all;
  for (const auto& f : faults) all += f.where + ": " + f.what + "\n";
  return all;
}

// Two TOML values are the same text, number or list of the same.
bool Same(const toml::node& a, const toml::node& b) {
  // Both sides must be of the same type before their values are compared, so the number 3 and the
  // text "3" differ.
  if (a.is_string()) return b.is_string() && a.value<std::string>() == b.value<std::string>();
  if (a.is_integer()) return b.is_integer() && a.value<std::int64_t>() == b.value<std::int64_t>();
  // Whatever is neither text nor an integer must be a list here. Floats, booleans, dates and
  // tables come out as different even from themselves, so a source that starts to use one fails
  // until it gets a case of its own.
  if (!a.is_array() || !b.is_array() || a.as_array()->size() != b.as_array()->size()) return false;
  // The sizes are equal by now, so one index serves both lists. Order counts, and nested lists go
  // through the same comparison.
  for (std::size_t i = 0; i < a.as_array()->size(); ++i) {
    if (!Same((*a.as_array())[i], (*b.as_array())[i])) return false;
  }
  return true;
}

class CompileDefaultContent : public ::testing::Test {
 protected:
  // Compiles the whole content anew for each test, into a directory under that test's own
  // temporary one. The fatal assertion keeps the test body from running on output that was not
  // written.
  void SetUp() override {
    out_ = dir_.path() / "out";
    const Faults faults = CompileContent(kSource.string(), out_.string(), &summary_);
    ASSERT_TRUE(faults.empty()) << Joined(faults);
  }
  testing::TempGameDir dir_;
  fs::path out_;
  std::string summary_;
};

TEST_F(CompileDefaultContent, SaysWhatItWrote) {
  // The counts are those of the default content, so a level, monster or screen added there changes
  // the text expected here.
  EXPECT_EQ(summary_, "compiled " + kSource.string() + " into " + out_.string() +
                          ": 50 files, 10 levels, 200 monsters, 10 gatekeepers, 29 screens");
}

// Every value of every [[section]] of the source comes back from the dump of its game file.
TEST_F(CompileDefaultContent, DumpsGiveBackTheSourceValues) {
  // Level 10 goes to LEVEL0.DAT, so the two monster files take in both an ordinary name and the
  // one that differs from its level number.
  const struct {
    const char* source;
    const char* game_file;
  } files[] = {
      {"castle.toml", "LEVELS/castle.dat"},
      {"gatekeepers.toml", "LEVELS/GATE.DAT"},
      {"weapons.toml", "LEVELS/weapon.dat"},
      {"armour.toml", "LEVELS/armour.dat"},
      {"bargains.toml", "LEVELS/bargin.dat"},
      {"vending.toml", "LEVELS/vend.dat"},
      {"info.toml", "LEVELS/barinfo.dat"},
      {"keepers.toml", "LEVELS/store-k.dat"},
      {"traps.toml", "LEVELS/TRAP.DAT"},
      {"monsters/level1.toml", "MONSTER/LEVEL1.DAT"},
      {"monsters/level10.toml", "MONSTER/LEVEL0.DAT"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.game_file);
    const toml::table source = toml::parse_file((kSource / f.source).string());
    const toml::table dumped = toml::parse(Dump(out_ / f.game_file));
    // With an empty source the loop below would compare nothing and pass.
    ASSERT_FALSE(source.empty());
    // The walk follows the keys of the source alone, so a key or field found only in the dump does
    // not fail the test.
    for (const auto& [key, node] : source) {
      const toml::node* back = dumped.get(key);
      ASSERT_NE(back, nullptr) << key;
      // Plain values and lists, such as the names of castle.toml, are compared whole. Arrays of
      // tables need the field by field walk below, because Same has no case for tables.
      if (!node.is_array_of_tables()) {
        EXPECT_TRUE(Same(node, *back)) << key;
        continue;
      }
      const toml::array& want = *node.as_array();
      const toml::array& got = *back->as_array();
      // Must be fatal: the loop indexes the dumped array with positions of the source array.
      // Entries are matched by position, so the dump has to keep their order.
      ASSERT_EQ(want.size(), got.size());
      for (std::size_t i = 0; i < want.size(); ++i) {
        for (const auto& [field, value] : *want[i].as_table()) {
          const toml::node* dumped_value = got[i].as_table()->get(field);
          ASSERT_NE(dumped_value, nullptr) << key << " " << i << " " << field;
          EXPECT_TRUE(Same(value, *dumped_value)) << key << " " << i << " " << field;
        }
      }
    }
  }
}

TEST_F(CompileDefaultContent, ScreensAndTextFilesDumpBackToTheirSources) {
  for (const char* name : {"title1", "instruct", "tdead", "gatek4", "key0", "genstore"}) {
    SCOPED_TRACE(name);
    // The texts are compared whole, so a source that spells its markup or blank lines otherwise
    // than the dump does fails here even if the screen would look the same.
    EXPECT_EQ(Dump(out_ / "ANSI" / (std::string(name) + ".ans")),
              ReadText(kSource / "ansi" / (std::string(name) + ".txt")));
  }
  EXPECT_EQ(Dump(out_ / "LEVELS/run.txt"), ReadText(kSource / "run.txt"));
  const std::string run = ReadText(out_ / "LEVELS/run.txt");
  EXPECT_NE(run.find("\r\n"), std::string::npos);
  // The first LF must be the one in the first CR LF: if that pair starts at 40, the LF is at 41. A
  // bare LF before it would be found earlier and break the equality.
  EXPECT_EQ(run.find("\n"), run.find("\r\n") + 1);
}

// The fixture is a copy of the default content with one edit; the compiler must refuse it,
// name the file (and line where there is one) and leave the output directory as it was.
struct Refusal {
  // Also becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  const char* file;
  // Only the first occurrence is replaced, so the text must reach far enough to pick out the entry
  // meant, over a line end if need be.
  const char* find;     // text replaced in the file
  const char* replace;  // its replacement
  // Compared as a prefix, so a file without a line also accepts a fault that gives one.
  const char* where;    // expected at the start of a fault: file, or file:line
  // An empty text accepts any message, as for the TOML syntax error.
  const char* what;     // expected in that fault's message
};

// GoogleTest finds this by overload and prints the case's name in place of the raw bytes of the
// struct.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class CompileRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(CompileRefusals, RefusesAndWritesNothing) {
  const Refusal& r = GetParam();
  testing::TempGameDir dir;
  const fs::path source = dir.path() / "content";
  fs::copy(kSource, source, fs::copy_options::recursive);
  std::string text = ReadText(source / r.file);
  const auto at = text.find(r.find);
  // Stops the case when the default content no longer holds the text, since an unedited copy would
  // test nothing.
  ASSERT_NE(at, std::string::npos) << r.find;
  text.replace(at, std::string(r.find).size(), r.replace);
  // The temporary stream closes at the end of the statement, so the edit is on disk before the
  // compiler reads it.
  std::ofstream(source / r.file, std::ios::binary | std::ios::trunc) << text;

  const fs::path out = dir.path() / "out";
  fs::create_directories(out / "LEVELS");
  // The old file shows whether anything was overwritten; MONSTER and ANSI are not made, so finding
  // them later would show that something was written.
  std::ofstream(out / "LEVELS/weapon.dat") << "old";

  const Faults faults = CompileContent(source.string(), out.string());
  bool found = false;
  const std::string where = (source / r.where).string();
  for (const auto& f : faults) {
    // One edit may cause several faults, so it is enough that one of them has both the place and
    // the message.
    found = found || (f.where.starts_with(where) && f.what.find(r.what) != std::string::npos);
  }
  EXPECT_TRUE(found) << "wanted " << where << ": ..." << r.what << "...\ngot:\n" << Joined(faults);
  EXPECT_EQ(ReadText(out / "LEVELS/weapon.dat"), "old");
  EXPECT_FALSE(fs::exists(out / "MONSTER"));
  EXPECT_FALSE(fs::exists(out / "ANSI"));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CompileRefusals,
    ::testing::Values(
        Refusal{"MissingField", "monsters/level1.toml", "defense = 7\n", "",
                "monsters/level1.toml:7", "missing field 'defense'"},
        Refusal{"NameTooLong", "monsters/level1.toml", "\"Damp Newt\"",
                "\"Damp Newt of the Deep Cellar\"", "monsters/level1.toml:8",
                "28 characters, more than its capacity of 20"},
        Refusal{"PhraseTooLong", "gatekeepers.toml", "\"drizzled on\"",
                "\"drizzled on from a height\"", "gatekeepers.toml:", "capacity of 15"},
        Refusal{"StrengthOutOfRange", "weapons.toml", "strength = 15\n", "strength = 256\n",
                "weapons.toml:", "is 256, outside its range 1 to 255"},
        Refusal{"PriceOutOfRange", "armour.toml", "price = 55\n", "price = 70000\n",
                "armour.toml:", "outside its range 0 to 65535"},
        Refusal{"DuplicateStrength", "weapons.toml", "strength = 12\n", "strength = 9\n",
                "weapons.toml:", "weapon strength 9 is used twice"},
        Refusal{"MissingTrapItem", "bargains.toml", "name = \"Falling Anvil\"\nletter = \"1\"",
                "name = \"Falling Anvil\"\nletter = \"H\"",
                "bargains.toml:", "level 5 has 0 '1' trap items"},
        Refusal{"TrapItemTwice", "bargains.toml", "name = \"Banana Peel\"\nletter = \"1\"",
                "name = \"Banana Peel\"\nletter = \"2\"",
                "bargains.toml:", "level 1 has 2 '2' trap items"},
        Refusal{"UnknownLetter", "vending.toml", "letter = \"M\"", "letter = \"Z\"",
                "vending.toml:", "not an item letter"},
        Refusal{"MisspeltField", "traps.toml", "low = 2\n", "lowe = 2\n",
                "traps.toml:", "unknown field 'lowe'"},
        Refusal{"BadEffect", "traps.toml", "effect = \"H\"", "effect = \"Q\"",
                "traps.toml:", "not one of H, C, M, L, X"},
        Refusal{"ItemMissingFromLevel", "weapons.toml", "[[weapon]]\nlevel = 2\n",
                "[[weapon]]\nlevel = 1\n", "weapons.toml", "level 2 has 4 weapon items"},
        Refusal{"NotCodePage437", "keepers.toml", "Welcome, wet one!", "Welcome, wet one! ☃",
                "keepers.toml:", "no place in code page 437"},
        Refusal{"InfoMissing", "info.toml", "key = \"T\"", "key = \"Q\"", "info.toml",
                "no information entry with the key \"T\""},
        Refusal{"TomlSyntax", "castle.toml", "names = [", "names = [[", "castle.toml:", ""},
        Refusal{
            "RunLineTooLong", "run.txt", "You flee, shrieking in a most unheroic falsetto.",
            "You flee, shrieking in a most unheroic falsetto, all the way down the long corridor.",
            "run.txt:1", "capacity of 79"},
        Refusal{"ScreenTooWide", "ansi/story.txt", "  Morvek was a wizard",
                "  Morvek was a very, very wizard", "ansi/story.txt:6", "columns wide"},
        Refusal{"PanelTooTall", "ansi/key1.txt", "YOU NEED THIS", "YOU NEED THIS\nreally",
                "ansi/key1.txt", "more than 10"},
        Refusal{"UnknownColourCode", "ansi/title2.txt", "{1y}", "{1q}",
                "ansi/title2.txt:", "'q' is not a colour code"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// A source that is not there is reported as a fault like the others, and the output directory is
// not even created.
TEST(CompileContent, MissingSourceDirectoryIsAFault) {
  testing::TempGameDir dir;
  const Faults faults =
      CompileContent((dir.path() / "nowhere").string(), (dir.path() / "out").string());
  EXPECT_FALSE(faults.empty());
  EXPECT_FALSE(fs::exists(dir.path() / "out"));
}

}  // namespace
}  // namespace morvek::data
