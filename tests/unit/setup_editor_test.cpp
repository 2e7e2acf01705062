// The editor driven by keys: cursor rules, field edits and what is saved.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "setup/editor.h"
#include "setup/setup.h"
#include "support/fake_platform.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

using namespace std::string_literals;
using testing::FakePlatform;
using testing::LocalRow;
using testing::TempGameDir;

// The s suffix keeps the leading NUL. Built from a plain literal, the string would end at that NUL
// and be empty, so no key would be typed.
const std::string kDown = "\0P"s;  // extended key: 0 and the Down-arrow scan code
const std::string kUp = "\0H"s;
const std::string kEnter = "\r";
const std::string kEsc = "\033";
// The surplus does no harm because a backspace in an emptied field is ignored; the start value
// "The Sysop" needs only nine.
const std::string kClear(60, '\b');  // more backspaces than any field is long

// Appending std::strings keeps embedded NULs, so Times(2, kDown) is the four bytes 0, P, 0, P. A
// count of 0 gives no keys.
std::string Times(int n, const std::string& keys) {
  std::string all;
  for (int i = 0; i < n; ++i) all += keys;
  return all;
}

// Edits the field under the marker to `value` (typed after clearing the old value).
std::string Replace(const std::string& value) { return kEnter + kClear + value + kEnter; }

// A record unlike the defaults, so that a field that is lost or mixed up shows.
ConfigRecord ExistingConfig() {
  // The sysop name and the three attack phrases stay at their defaults, and tests below expect
  // those texts ("The Sysop", "hit", "smashed", "slashed"), so changing a default means changing
  // them too.
  ConfigRecord c = DefaultConfig();
  c.CastleName = Text("Keep Castle");
  // CastleName, Reserved1, TitleScreenCount and Reserved2 have no row in the editor. Their odd
  // values let a whole-file comparison catch a save that resets them.
  c.Reserved1 = 0x55;
  c.TitleScreenCount = 7;
  c.StartingCash = 500;
  c.MovesPerDay = 300;
  c.DaysBeforePurge = 14;
  c.DropfilePath = Text("/bbs/node1/");
  c.LogFile = Text("morvek.log");
  c.DatabasePath = Text("/games/db/");
  c.AnsiPath = Text("/games/ansi/");
  c.LevelPath = Text("/games/levels/");
  c.MonsterPath = Text("/games/monster/");
  c.Reserved2 = {1, 2, 3, 4, 5, 6};
  return c;
}

// Used both to seed morvek.cfg and as the expected content of a saved file. Building from the
// iterator range keeps zero bytes inside the record.
std::string Bytes(const ConfigRecord& c) {
  const auto bytes = EncodeConfig(c);
  return std::string(bytes.begin(), bytes.end());
}

// Each test starts from a morvek.cfg that holds ExistingConfig(). Tests that loop over cases write
// it again before each run.
class SetupEditorTest : public ::testing::Test {
 protected:
  SetupEditorTest() { dir_.WriteFile("morvek.cfg", Bytes(ExistingConfig())); }

  // Runs the whole program on `keys` with a fresh platform; returns the exit code.
  int Run(const std::string& keys) {
    // A new platform drops any keys the run before left unread and starts with a new screen.
    platform_ = std::make_unique<FakePlatform>();
    platform_->fake_keyboard().Type(keys);
    return RunSetup(*platform_, {"", "/games/morvek"});
  }

  // Reads back what a run left on disk, so it also serves runs that were told not to save.
  ConfigRecord Saved() const {
    const std::string bytes = dir_.ReadFile("morvek.cfg").value();
    // ASSERT_EQ can't be used in a function that returns a value, so a wrong size is only recorded
    // and the code below must cope with it.
    EXPECT_EQ(bytes.size(), ConfigRecord::kSize);
    std::array<std::uint8_t, ConfigRecord::kSize> record{};
    // Taking the smaller size keeps a long file from running past the array; a short one leaves
    // zeros at the end.
    std::copy_n(bytes.begin(), std::min(bytes.size(), record.size()), record.begin());
    return DecodeConfig(record);
  }

  // The rows whose values differ between two records.
  static std::vector<int> ChangedRows(const ConfigRecord& before, const ConfigRecord& after) {
    std::vector<int> rows;
    // Only fields that have an editor row are compared, so a change to CastleName or the reserved
    // bytes does not show here. Rows come out in the order of EditFields().
    for (const EditField& field : EditFields()) {
      if (!(FieldValue(before, field.id) == FieldValue(after, field.id))) {
        rows.push_back(field.row);
      }
    }
    return rows;
  }

  TempGameDir dir_;
  // Null until Run is called. It outlives the run, so a test can still look at the final screen.
  std::unique_ptr<FakePlatform> platform_;
};

TEST(SetupCursorTest, RowsMoveAsTheKeysSay) {
  struct Case {
    int row;
    std::uint8_t key;
    int next;
  };
  // 80 and 72 are the Down and Up scan codes and also the letters P and H; 50 and 56 are the
  // digits 2 and 8. Rows 5, 6 and 13 hold no field, so Down goes from 4 to 7 and from 12 to 14.
  // The ends wrap: 19 goes down to 4, and 4 goes up to 19. Other keys leave the row alone.
  const Case cases[] = {
      {4, 80, 7},   {12, 80, 14}, {19, 80, 4},  {9, 80, 10},   {4, 50, 7},  {19, 50, 4},
      {4, 72, 19},  {7, 72, 4},   {14, 72, 12}, {10, 72, 9},   {4, 56, 19}, {14, 56, 12},
      {10, 13, 10}, {10, 27, 10}, {10, 0, 10},  {10, 'x', 10},
  };
  for (const Case& c : cases) {
    // Without the int conversion the uint8_t key would be printed as a character.
    SCOPED_TRACE(::testing::Message() << "row " << c.row << " key " << int(c.key));
    EXPECT_EQ(NextRow(c.row, c.key), c.next);
  }
}

TEST(SetupCursorTest, EveryRowWithAFieldIsReachedAndNoOther) {
  for (const std::uint8_t key : {std::uint8_t{80}, std::uint8_t{72}}) {
    // The limit of 20 ends the walk if it never returns to row 4; the count below then fails
    // instead of the test hanging.
    std::vector<int> visited;
    int row = 4;
    do {
      visited.push_back(row);
      ASSERT_NE(FieldOnRow(row), nullptr) << "row " << row;
      row = NextRow(row, key);
    } while (row != 4 && visited.size() < 20);
    // The next row depends only on row and key, so a walk that returns to 4 repeats no row. As
    // each visited row has a field, equal counts mean no field was skipped.
    EXPECT_EQ(visited.size(), EditFields().size());
  }
}

TEST_F(SetupEditorTest, EnterEditsTheFieldUnderTheMarker) {
  struct Case {
    const char* name;
    std::string moves;
    int row;
  };
  // There are 13 field rows, so 13 Downs come back to row 4. Seven Downs pass 7, 8, 9, 10, 11 and
  // 12 and land on 14; seven Ups go from 19 to 14 and then over the gap to 12. "2228" visits 7, 8,
  // 9 and ends on 8.
  const Case cases[] = {
      {"start", "", 4},
      {"down", kDown, 7},
      {"down twice", Times(2, kDown), 8},
      {"down over the gap", Times(7, kDown), 14},
      {"down from the last row wraps", Times(13, kDown), 4},
      {"up from the first row wraps", kUp, 19},
      {"up over the gap", Times(7, kUp), 12},
      {"down and up", kDown + kUp, 4},
      {"keypad 2 and 8", "2228", 8},
      {"letters P and H", "PPH", 7},
      {"other keys stay", "x\0K"s, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The run before saved its edit, which would otherwise count as a changed row in this case
    // too.
    dir_.WriteFile("morvek.cfg", Bytes(ExistingConfig()));
    // A 7 is accepted by number and text fields alike and differs from the old value of each
    // field, so exactly the edited row shows. Esc then leaves the editor and Y answers the save
    // question.
    ASSERT_EQ(Run(c.moves + Replace("7") + kEsc + "Y"), 0);
    EXPECT_EQ(ChangedRows(ExistingConfig(), Saved()), std::vector<int>{c.row});
  }
}

TEST_F(SetupEditorTest, MarkerFollowsTheCursor) {
  // RunEditor is called directly on a local platform, so the screen can be read as it stood while
  // the loop was waiting for a key.
  FakePlatform platform;
  SetupConsole con(platform);
  ConfigRecord config = ExistingConfig();
  DrawEditorScreen(con, config);
  platform.fake_keyboard().Type(kDown);
  // With no more keys the loop waits, marker on row 7, until the fake platform gives up.
  EXPECT_THROW(RunEditor(con, config), std::runtime_error);
  EXPECT_EQ(platform.screen().At(1, 7).ch, 0xF2);
  EXPECT_EQ(platform.screen().At(1, 7).attr, 0x0E);
  // Leaving a row must blank its marker, or two rows would look selected.
  EXPECT_EQ(platform.screen().At(1, 4).ch, ' ');
}

TEST_F(SetupEditorTest, NumberFieldsKeepTheirValueOnZeroEmptyOrLetters) {
  struct Case {
    const char* name;
    std::string keys;
    int (*field)(const ConfigRecord&);
    int expected;
  };
  // The return type is spelled out because a lambda converts only to a function pointer with the
  // same return type, and the field itself is not an int.
  auto cash = [](const ConfigRecord& c) -> int { return c.StartingCash; };
  auto moves = [](const ConfigRecord& c) -> int { return c.MovesPerDay; };
  auto days = [](const ConfigRecord& c) -> int { return c.DaysBeforePurge; };
  const std::string to_cash = kDown, to_moves = Times(2, kDown), to_days = Times(3, kDown);
  // An entry that yields 0 keeps the old value, whether typed as 0, left empty or made of letters.
  // Negative input wraps to the field's size: -5 becomes 65536 - 5 = 65531 in a 16-bit field and
  // 256 - 5 = 251 in the one-byte days field. Editing starts behind the old text, so a 1 after 500
  // gives 5001.
  const Case cases[] = {
      {"cash 0", to_cash + Replace("0"), cash, 500},
      {"cash empty", to_cash + Replace(""), cash, 500},
      {"cash letters", to_cash + Replace("abc"), cash, 500},
      {"cash -5", to_cash + Replace("-5"), cash, 65531},
      {"cash 1234", to_cash + Replace("1234"), cash, 1234},
      {"cash takes 4 digits", to_cash + Replace("98765"), cash, 9876},
      {"cash typed after the old value", to_cash + kEnter + "1" + kEnter, cash, 5001},
      {"moves -5", to_moves + Replace("-5"), moves, 65531},
      {"moves take 3 digits", to_moves + Replace("4567"), moves, 456},
      {"days 0", to_days + Replace("0"), days, 14},
      {"days -5 keeps the low byte", to_days + Replace("-5"), days, 251},
      {"days 30", to_days + Replace("30"), days, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.WriteFile("morvek.cfg", Bytes(ExistingConfig()));
    ASSERT_EQ(Run(c.keys + kEsc + "Y"), 0);
    EXPECT_EQ(c.field(Saved()), c.expected);
  }
}

TEST_F(SetupEditorTest, TextAndDirectoryFieldsStoreWhatWasTyped) {
  const std::string to_log = Times(7, kDown), to_drop = Times(8, kDown);
  // These sit on the limit of 40 characters, separator included. 39 plus the added slash is 40 and
  // fits; 40 plus a slash would be 41, and the field becomes "./" instead. 39 with a typed slash
  // is 40 and needs nothing added.
  const std::string dir39(39, 'd'), dir40(40, 'd');
  struct Case {
    const char* name;
    std::string keys;
    int row;
    Text expected;
  };
  // Only directory fields get a separator, so the log file is stored as typed. The added one is a
  // forward slash even after C:\GAME, but a backslash already at the end counts as a separator. An
  // extended key is dropped with both its bytes, so its K does not land in the name.
  const Case cases[] = {
      {"name", Replace("Bob"), 4, "Bob"},
      {"name is cut to 25", Replace(std::string(30, 'z')), 4, Text::Repeat('z', 25)},
      {"typed after the old value", kEnter + "!" + kEnter, 4, "The Sysop!"},
      {"extended keys are not typed", Replace("A\0Kb"s), 4, "Ab"},
      {"backspace removes one", Replace("Abc\b"), 4, "Ab"},
      {"log file", to_log + Replace("/var/log/morvek.log"), 14, "/var/log/morvek.log"},
      {"separator appended", to_drop + Replace("/srv/bbs/node1"), 15, "/srv/bbs/node1/"},
      {"dos directory gets one too", to_drop + Replace("C:\\GAME"), 15, "C:\\GAME/"},
      {"its own separator is kept", to_drop + Replace("C:\\GAME\\"), 15, "C:\\GAME\\"},
      {"empty becomes the root", to_drop + Replace(""), 15, "/"},
      {"39 characters fit", to_drop + Replace(dir39), 15, Text::Bytes(dir39 + "/")},
      {"40 characters are too long", to_drop + Replace(dir40), 15, "./"},
      {"40 with the separator fit", to_drop + Replace(dir39 + "/"), 15, Text::Bytes(dir39 + "/")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.WriteFile("morvek.cfg", Bytes(ExistingConfig()));
    ASSERT_EQ(Run(c.keys + kEsc + "Y"), 0);
    // The row of a case must hold a field, since the result of FieldOnRow is used without a null
    // check.
    EXPECT_EQ(FieldValue(Saved(), FieldOnRow(c.row)->id).str(), c.expected.str());
  }
}

TEST_F(SetupEditorTest, EscInAFieldRestoresItAndEditingGoesOn) {
  // The first Esc only leaves the field and drops "junk"; the second, pressed outside a field,
  // leaves the editor. If the first one had ended the editor, the 42 would never reach the cash
  // field.
  ASSERT_EQ(Run(kEnter + kClear + "junk" + kEsc + kDown + Replace("42") + kEsc + "Y"), 0);
  const ConfigRecord saved = Saved();
  EXPECT_EQ(saved.SysopName.view(), "The Sysop");
  EXPECT_EQ(saved.StartingCash, 42);
}

TEST_F(SetupEditorTest, SavedRecordHoldsTheEditsAndKeepsEverythingElse) {
  ASSERT_EQ(Run(Replace("Bob") + kDown + Replace("1234") + kEsc + "Y"), 0);
  ConfigRecord expected = ExistingConfig();
  expected.SysopName = Text("Bob");
  expected.StartingCash = 1234;
  const std::string bytes = dir_.ReadFile("morvek.cfg").value();
  EXPECT_EQ(bytes, Bytes(expected));
  // Text is stored as a length byte followed by its characters. The literal is split because B is
  // a hex digit and would otherwise be read as part of the \x03 escape.
  EXPECT_EQ(bytes.substr(ConfigRecord::kSysopNameOffset, 4),
            "\x03"
            "Bob");
  // 1234 is 0x04D2, stored low byte first.
  EXPECT_EQ(bytes.substr(ConfigRecord::kStartingCashOffset, 2), "\xD2\x04");
  EXPECT_EQ(bytes.substr(ConfigRecord::kCastleNameOffset, 12),
            "\x0B"
            "Keep Castle");
  EXPECT_EQ(bytes[ConfigRecord::kTitleScreenCountOffset], 7);
}

TEST_F(SetupEditorTest, SaveQuestionTakesYEnterOrNAndNothingElse) {
  struct Case {
    const char* name;
    std::string answer;
    bool saved;
    const char* shown;
  };
  // Letters count in either case. The wrong keys before n or N must be skipped without being taken
  // as an answer; were one of them taken as yes, Bob would be saved.
  const Case cases[] = {
      {"y", "y", true, "Yes"},
      {"enter is yes", kEnter, true, "Yes"},
      {"n", "xqn", false, "No"},
      {"other keys wait", "a1 N", false, "No"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.WriteFile("morvek.cfg", Bytes(ExistingConfig()));
    ASSERT_EQ(Run(Replace("Bob") + kEsc + c.answer), 0);
    EXPECT_EQ(Saved().SysopName.view(), c.saved ? "Bob" : "The Sysop");
    EXPECT_EQ(LocalRow(platform_->screen(), 1),
              std::string("Do you wish to save this config file?  (Y/n) :") + c.shown);
  }
}

TEST(SetupScreenTest, RowsAndLabelsAsDrawn) {
  FakePlatform platform;
  SetupConsole con(platform);
  DrawEditorScreen(con, ExistingConfig());
  const ScreenBuffer& s = platform.screen();
  const std::string rows[] = {
      std::string(29, ' ') + "Castle of Morvek SETUP",
      "",
      "",
      " Sysop/BBS Name  :  The Sysop",
      "",
      "",
      " Starting Cash   :  500",
      " Moves per Day   :  300",
      " Days B4 Purge   :  14",
      " Attack Phrase 1 :  hit",
      " Attack Phrase 2 :  smashed",
      " Attack Phrase 3 :  slashed",
      "",
      " Logfile         :  morvek.log",
      " Dropfile Path   :  /bbs/node1/",
      " Database Path   :  /games/db/",
      " Ansi Path       :  /games/ansi/",
      " Level Path      :  /games/levels/",
      " Monster Path    :  /games/monster/",
      "",
      std::string(14, ' ') + "[ARROWS] to Move, [ENTER] to Edit, [ESC] to Quit/Save",
  };
  // The limit must equal the number of entries in rows; screen row 1 is entry 0. The expected
  // texts leave out the blanks that end the value band, and row 4 begins with a space because no
  // marker has been drawn yet.
  for (int row = 1; row <= 21; ++row) {
    EXPECT_EQ(LocalRow(s, row), rows[row - 1]) << "row " << row;
  }
  // 29 blanks put the title's first letter in column 30, and 14 blanks put the help line's first
  // bracket in column 15.
  EXPECT_EQ(s.At(30, 1).attr, 0x0B);   // bright cyan title
  EXPECT_EQ(s.At(15, 21).attr, 0x0B);  // and help line
  // Bright blue labels on black; the value band, bright yellow on blue, runs from the
  // space after the colon to one space past the shown width.
  for (const EditField& field : EditFields()) {
    SCOPED_TRACE(::testing::Message() << "row " << field.row);
    // The colon is in column 18 and the value starts in 21, so a value of width w ends at 20 + w
    // and the extra space is at 21 + w. A width of 4 would end the band at column 25.
    const int band_end = 21 + field.shown_width;
    EXPECT_EQ(s.At(2, field.row).attr, 0x09);
    EXPECT_EQ(s.At(20, field.row).attr, 0x1E);
    EXPECT_EQ(s.At(band_end, field.row).attr, 0x1E);
    EXPECT_NE(s.At(band_end + 1, field.row).attr, 0x1E);
  }
}

}  // namespace
}  // namespace morvek
