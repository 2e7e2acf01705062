#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "session/dropfile.h"

namespace morvek {
namespace {

using Lines = std::vector<std::string>;

Lines FullFile() {
  return {"Night Owl BBS", "Sam", "Spade", "COM2", "9600 BAUD,N,8,1", "0", "JOHN", "SMITH",
          "Perth",         "1",   "100",   "45"};
}

Lines With(Lines lines, std::size_t number, const std::string& value) {
  lines.at(number - 1) = value;
  return lines;
}

struct Expect {
  const char* case_name;
  Lines lines;
  std::string user;
  std::string bbs;
  std::string sysop;
  int port_digit;
  std::uint32_t speed;
  bool ansi;
  int security;
  int minutes;
};

TEST(ParseDropFile, FieldsByLine) {
  const std::string name40(40, 'N');
  const std::vector<Expect> cases = {
      {"full file", FullFile(), "JOHN SMITH", "Night Owl BBS", "Sam Spade", 2, 9600, true, 100, 45},
      {"COM0 is a local log-on", With(FullFile(), 4, "COM0"), "JOHN SMITH", "Night Owl BBS",
       "Sam Spade", 0, 9600, true, 100, 45},
      {"port without a digit", With(FullFile(), 4, "COMX"), "JOHN SMITH", "Night Owl BBS",
       "Sam Spade", 0, 9600, true, 100, 45},
      {"empty last names", With(With(FullFile(), 8, ""), 3, ""), "JOHN", "Night Owl BBS", "Sam", 2,
       9600, true, 100, 45},
      {"speed without a space", With(FullFile(), 5, "38400"), "JOHN SMITH", "Night Owl BBS",
       "Sam Spade", 2, 0, true, 100, 45},
      {"speed not a number", With(FullFile(), 5, "FAST BAUD"), "JOHN SMITH", "Night Owl BBS",
       "Sam Spade", 2, 0, true, 100, 45},
      {"graphics 0 is no ANSI", With(FullFile(), 10, "0"), "JOHN SMITH", "Night Owl BBS",
       "Sam Spade", 2, 9600, false, 100, 45},
      {"numbers with blanks around and trailing words",
       With(With(FullFile(), 11, "  \t32767"), 12, " 60 minutes"), "JOHN SMITH", "Night Owl BBS",
       "Sam Spade", 2, 9600, true, 32767, 60},
      {"numbers beyond 16 bits and negatives clamp",
       With(With(FullFile(), 11, "99999999999"), 12, "-5"), "JOHN SMITH", "Night Owl BBS",
       "Sam Spade", 2, 9600, true, 65535, 0},
      {"long first name cut to 35", With(FullFile(), 7, name40), std::string(35, 'N'),
       "Night Owl BBS", "Sam Spade", 2, 9600, true, 100, 45},
      {"long fields cut",
       With(With(With(FullFile(), 1, std::string(30, 'B')), 2, "Bartholomew"), 3,
            "Fitzwilliam-Smythe"),
       "JOHN SMITH", std::string(25, 'B'), "Bartholome Fitzwilliam-Smy", 2, 9600, true, 100, 45},
      {"only three lines", Lines{"Tiny BBS", "Al", "Bo"}, "", "Tiny BBS", "Al Bo", 0, 0, false, 0,
       0},
      {"empty file", Lines{}, "", "", "", 0, 0, false, 0, 0},
      {"empty number lines read as 0", With(With(FullFile(), 6, ""), 12, "   "), "JOHN SMITH",
       "Night Owl BBS", "Sam Spade", 2, 9600, true, 100, 0},
  };
  for (const Expect& c : cases) {
    SCOPED_TRACE(c.case_name);
    const LoginData d = ParseDropFile(c.lines, "DORINFO1.DEF");
    EXPECT_EQ(d.UserName.str(), c.user);
    EXPECT_EQ(d.Alias.str(), c.user);
    EXPECT_EQ(d.BbsName.str(), c.bbs);
    EXPECT_EQ(d.SysopName.str(), c.sysop);
    EXPECT_EQ(d.DropPort, c.port_digit);
    EXPECT_EQ(d.DropLineSpeed, c.speed);
    EXPECT_EQ(d.AnsiCaller, c.ansi);
    EXPECT_EQ(d.SecurityLevel, c.security);
    EXPECT_EQ(d.MinutesAllowed, c.minutes);
  }
}

TEST(ParseDropFile, LongFirstAndLastNameCutTo35Together) {
  const LoginData d =
      ParseDropFile(With(With(FullFile(), 7, std::string(30, 'F')), 8, "LASTNAME"), "x");
  EXPECT_EQ(d.UserName.str(), std::string(30, 'F') + " LAST");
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
  struct Case {
    const char* name;
    BbsDropFile kind;
    Lines lines;
    std::string user;  // as the game reads it back
    std::string bbs;
    int port_digit;
    std::uint32_t speed;
    bool ansi;
    int security;
    int minutes;
  };
  const std::vector<Case> cases = {
      // Signs, tabs and letters are no number: the defaults (speed 0, ANSI on, security
      // 10, 60 minutes); leading zeros are; a number past the field is cut to its width.
      {"DORINFO defaults", BbsDropFile::kDorinfo,
       {"Owl", "Sam", "", "COM", "+9600", "0", "\x01 JOHN", "  SMITH ", "", "\t0", "-5", "x"},
       "JOHN SMITH", "Owl", 1, 0, true, 10, 60},
      {"DORINFO numbers", BbsDropFile::kDorinfo,
       {"Owl", "Sam", "", "COM3", "0002400", "0", "JOHN", "", "", "00", "99999999999", "007"},
       "JOHN", "Owl", 3, 2400, false, 65535, 7},
      {"DOOR32 speed beyond 16 bits", BbsDropFile::kDoor32,
       {"2", "5", "99999999999 bps", "", "7", "John  Smith", "", "0110", " 45", "0"},
       "John Smith", "the BBS", 1, 2147483647, false, 110, 45},
      // Only "GR" or "gr" is ANSI; the alias before the full name.
      {"DOOR.SYS graphics", BbsDropFile::kDoorSys,
       {"COM2:", "19200", "", "", "", "", "", "", "", "John Smith", "Town", "", "", "", "20",
        "", "", "", "30", "Gr", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
        "Merlin"},
       "Merlin", "the BBS", 2, 19200, false, 20, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DorinfoFields fields;
    ReadBbsDropFile(c.kind, c.lines, fields);
    const LoginData d = ParseDropFile(BbsDropFileLines(EncodeDorinfo(fields)), "DORINFO1.DEF");
    EXPECT_EQ(d.UserName.str(), c.user);
    EXPECT_EQ(d.BbsName.str(), c.bbs);
    EXPECT_EQ(d.DropPort, c.port_digit);
    EXPECT_EQ(d.DropLineSpeed, c.speed);
    EXPECT_EQ(d.AnsiCaller, c.ansi);
    EXPECT_EQ(d.SecurityLevel, c.security);
    EXPECT_EQ(d.MinutesAllowed, c.minutes);
  }
}

TEST(BbsDropFile, KindByNameAndLinesByLf) {
  EXPECT_EQ(BbsDropFileKind("dorinfo3.def"), BbsDropFile::kDorinfo);
  EXPECT_EQ(BbsDropFileKind("DORINFO.DEF"), BbsDropFile::kDorinfo);
  EXPECT_EQ(BbsDropFileKind("Door32.Sys"), BbsDropFile::kDoor32);
  EXPECT_EQ(BbsDropFileKind("DOOR.SYS"), BbsDropFile::kDoorSys);
  for (const char* other : {"DOOR32.SYS.bak", "CALLINFO.BBS", "DORINFO1.DE", "DOOR.SY"}) {
    EXPECT_EQ(BbsDropFileKind(other), std::nullopt) << other;
  }
  // One CR before the LF goes; a CR elsewhere stays; a last line needs no LF.
  EXPECT_EQ(BbsDropFileLines("a\r\r\nb\rc\n\nd"), (Lines{"a\r", "b\rc", "", "d"}));
  EXPECT_EQ(BbsDropFileLines(""), Lines{});
}

}  // namespace
}  // namespace morvek
