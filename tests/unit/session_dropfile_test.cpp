#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "session/dropfile.h"

namespace morvek {
namespace {

using Lines = std::vector<std::string>;

// The order is the format: BBS name, sysop's first and last name, port, speed, a number no field
// here is compared with, user's first and last name, town, graphics, security, minutes.
Lines FullFile() {
  return {"Night Owl BBS", "Sam", "Spade", "COM2", "9600 BAUD,N,8,1", "0", "JOHN", "SMITH",
          "Perth",         "1",   "100",   "45"};
}

// Lines count from 1, as in the file. The list is taken by value, so nested calls stack changes
// without touching another case, and at() throws for 0 or a number past the end.
Lines With(Lines lines, std::size_t number, const std::string& value) {
  lines.at(number - 1) = value;
  return lines;
}

// Who the game takes the caller for; a field not named is what FullFile() says.
struct Caller {
  std::string user = "JOHN SMITH";
  std::string bbs = "Night Owl BBS";
  std::string sysop = "Sam Spade";
  int port_digit = 2;
  std::uint32_t speed = 9600;
  bool ansi = true;
  int security = 100;
  int minutes = 45;
};

void ExpectCaller(const LoginData& d, const Caller& want) {
  EXPECT_EQ(d.UserName.str(), want.user);
  EXPECT_EQ(d.Alias.str(), want.user);
  EXPECT_EQ(d.BbsName.str(), want.bbs);
  EXPECT_EQ(d.SysopName.str(), want.sysop);
  EXPECT_EQ(d.DropPort, want.port_digit);
  EXPECT_EQ(d.DropLineSpeed, want.speed);
  EXPECT_EQ(d.AnsiCaller, want.ansi);
  EXPECT_EQ(d.SecurityLevel, want.security);
  EXPECT_EQ(d.MinutesAllowed, want.minutes);
}

TEST(ParseDropFile, FieldsByLine) {
  const std::string name40(40, 'N');
  const struct {
    const char* name;
    Lines lines;
    Caller caller;
  } cases[] = {
      {"full file", FullFile(), {}},
      {"COM0 is a local log-on", With(FullFile(), 4, "COM0"), {.port_digit = 0}},
      {"port without a digit", With(FullFile(), 4, "COMX"), {.port_digit = 0}},
      {"empty last names", With(With(FullFile(), 8, ""), 3, ""), {.user = "JOHN", .sysop = "Sam"}},
      {"speed without a space", With(FullFile(), 5, "38400"), {.speed = 0}},
      {"speed not a number", With(FullFile(), 5, "FAST BAUD"), {.speed = 0}},
      {"graphics 0 is no ANSI", With(FullFile(), 10, "0"), {.ansi = false}},
      {"numbers with blanks around and trailing words",
       With(With(FullFile(), 11, "  \t32767"), 12, " 60 minutes"),
       {.security = 32767, .minutes = 60}},
      {"numbers beyond 16 bits and negatives clamp",
       With(With(FullFile(), 11, "99999999999"), 12, "-5"),
       {.security = 65535, .minutes = 0}},
      {"long first name cut to 35", With(FullFile(), 7, name40), {.user = std::string(35, 'N')}},
      {"long first and last name cut to 35 together",
       With(With(FullFile(), 7, std::string(30, 'F')), 8, "LASTNAME"),
       {.user = std::string(30, 'F') + " LAST"}},
      {"long fields cut",
       With(With(With(FullFile(), 1, std::string(30, 'B')), 2, "Bartholomew"), 3,
            "Fitzwilliam-Smythe"),
       {.bbs = std::string(25, 'B'), .sysop = "Bartholome Fitzwilliam-Smy"}},
      {"only three lines",
       Lines{"Tiny BBS", "Al", "Bo"},
       {"", "Tiny BBS", "Al Bo", 0, 0, false, 0, 0}},
      {"empty file", Lines{}, {"", "", "", 0, 0, false, 0, 0}},
      {"empty number lines read as 0", With(With(FullFile(), 6, ""), 12, "   "), {.minutes = 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectCaller(ParseDropFile(c.lines, "DORINFO1.DEF"), c.caller);
  }
}

TEST(ParseDropFile, NonNumericNumberLineIsAFileError) {
  const struct {
    std::size_t line;
    const char* value;
  } cases[] = {{6, "no"}, {10, "ANSI"}, {11, "12x"}, {12, "+"}, {12, "4-5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + ": " + c.value);
    try {
      ParseDropFile(With(FullFile(), c.line, c.value), "C:\\BBS\\DORINFO1.DEF");
      // Reached only when nothing was thrown; without it a silently accepted value would pass the
      // test.
      ADD_FAILURE() << "no FileError";
    } catch (const FileError& e) {
      EXPECT_NE(e.error_number, 0);
      EXPECT_EQ(e.path, "C:\\BBS\\DORINFO1.DEF");
    }
  }
}

// A BBS's drop file as the door starter reads it: loose numbers give their defaults, and
// what it writes is what the game reads back.
TEST(BbsDropFile, LooseFieldsAndTheGameReadsWhatIsWritten) {
  const struct {
    const char* name;
    BbsDropFile kind;
    Lines lines;
    Caller caller;  // as the game reads it back
  } cases[] = {
      // Signs, tabs and letters are no number: the defaults (speed 0, ANSI on, security
      // 10, 60 minutes); leading zeros are; a number past the field is cut to its width.
      {"DORINFO defaults",
       BbsDropFile::kDorinfo,
       {"Owl", "Sam", "", "COM", "+9600", "0", "\x01 JOHN", "  SMITH ", "", "\t0", "-5", "x"},
       {"JOHN SMITH", "Owl", "Sam", 1, 0, true, 10, 60}},
      {"DORINFO numbers",
       BbsDropFile::kDorinfo,
       {"Owl", "Sam", "", "COM3", "0002400", "0", "JOHN", "", "", "00", "99999999999", "007"},
       {"JOHN", "Owl", "Sam", 3, 2400, false, 65535, 7}},
      // A file that names no BBS or sysop: the starter's own words for them.
      {"DOOR32 speed beyond 16 bits",
       BbsDropFile::kDoor32,
       {"2", "5", "99999999999 bps", "", "7", "John  Smith", "", "0110", " 45", "0"},
       {"John Smith", "the BBS", "Sysop", 1, 2147483647, false, 110, 45}},
      // Only "GR" or "gr" is ANSI; the alias before the full name.
      {"DOOR.SYS graphics",
       BbsDropFile::kDoorSys,
       {"COM2:", "19200", "",   "", "", "", "",   "",   "", "John Smith", "Town", "",
        "",      "",      "20", "", "", "", "30", "Gr", "", "",           "",     "",
        "",      "",      "",   "", "", "", "",   "",   "", "",           "",     "Merlin"},
       {"Merlin", "the BBS", "Sysop", 2, 19200, false, 20, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DorinfoFields fields;
    ReadBbsDropFile(c.kind, c.lines, fields);
    ExpectCaller(ParseDropFile(BbsDropFileLines(EncodeDorinfo(fields)), "DORINFO1.DEF"), c.caller);
  }
}

TEST(BbsDropFile, KindByNameAndLinesByLf) {
  EXPECT_EQ(BbsDropFileKind("dorinfo3.def"), BbsDropFile::kDorinfo);
  EXPECT_EQ(BbsDropFileKind("DORINFO.DEF"), BbsDropFile::kDorinfo);
  EXPECT_EQ(BbsDropFileKind("Door32.Sys"), BbsDropFile::kDoor32);
  EXPECT_EQ(BbsDropFileKind("DOOR.SYS"), BbsDropFile::kDoorSys);
  // The whole name has to match: neither a longer nor a shortened one counts.
  for (const char* other : {"DOOR32.SYS.bak", "CALLINFO.BBS", "DORINFO1.DE", "DOOR.SY"}) {
    EXPECT_EQ(BbsDropFileKind(other), std::nullopt) << other;
  }
  // One CR before the LF goes; a CR elsewhere stays; a last line needs no LF.
  EXPECT_EQ(BbsDropFileLines("a\r\r\nb\rc\n\nd"), (Lines{"a\r", "b\rc", "", "d"}));
  // Empty content is no lines at all, not one empty line.
  EXPECT_EQ(BbsDropFileLines(""), Lines{});
}

}  // namespace
}  // namespace morvek
