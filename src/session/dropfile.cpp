/*
 * Carries a caller's log-in data through drop files. A BBS's own file, in one of three layouts, is
 * split into lines, read into DorinfoFields and encoded as the twelve lines of the DORINFO layout;
 * the game then parses such a file into the terminal's login data, from which LogIn sets up the
 * line. The BBS side puts a default in place of a number it cannot read, while ParseDropFile
 * throws a FileError for a damaged one.
 */
#include "session/dropfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <utility>

#include "door/helpers.h"
#include "door/markup.h"
#include "platform/files.h"
#include "session/game.h"

namespace morvek {
namespace {

constexpr std::size_t kNameLength = 35;

// Lines count from 1, and one past the end reads as empty, so a short file is no error here. The
// view points into `lines`, which must outlive it.
std::string_view Line(const std::vector<std::string>& lines, std::size_t number) {
  return number <= lines.size() ? std::string_view(lines[number - 1]) : std::string_view();
}

Text Field(const std::vector<std::string>& lines, std::size_t number, std::size_t length) {
  return Text::Bytes(Line(lines, number).substr(0, length));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A number line: leading blanks skipped, the number runs to the next blank and the rest of
// the line is skipped. An empty line reads as 0; anything else that is not a whole decimal
// number is a damaged file. Values are clamped to 0..65535, the widest field they go to.
std::uint16_t NumberField(const std::vector<std::string>& lines, std::size_t number,
                          const std::string& path) {
  std::string_view line = Line(lines, number);
  std::size_t pos = 0;
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  if (pos == line.size()) return 0;
  bool negative = false;
  if (line[pos] == '+' || line[pos] == '-') negative = line[pos++] == '-';
  std::size_t end = pos;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  const std::string_view digits = line.substr(pos, end - pos);
  // all_of holds for an empty range, so the test for emptiness is what refuses a sign with no
  // digit after it.
  const bool numeric = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
  if (!numeric) {
    throw FileError{EINVAL, "read a number from line " + std::to_string(number) + " of", path};
  }
  std::uint32_t value = 0;
  // Clamping at every digit keeps the value from overflowing however long the number is: 70000
  // goes 7, 70, 700, 7000, 65535.
  for (char c : digits) value = std::min<std::uint32_t>(value * 10 + (c - '0'), 65535);
  return negative ? 0 : static_cast<std::uint16_t>(value);
}

Text JoinName(const Text& first, const Text& last) {
  Text name = first;
  if (!last.empty()) name += Text(" ") + last;
  name.Cut(kNameLength);
  return name;
}

// The prompt of the local log-in stays on its line, so it bypasses LocalLine.
void LocalPrompt(Game& g, const Text& prompt) {
  for (std::uint8_t b : prompt) g.screen().PutByte(b);
  g.platform.console().Notice(prompt.view());
}

// The door starter's rules for a BBS's drop file.

// The number that `line` starts with after blanks, at most `limit`, or `fallback` when it
// does not start with a digit: "9600 BAUD,N,8,1" is 9600.
std::uint32_t LeadingNumber(std::string_view line, std::uint32_t fallback,
                            std::uint32_t limit = 65535) {
  std::size_t pos = 0;
  while (pos < line.size() && line[pos] == ' ') ++pos;
  std::size_t end = pos;
  while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
  if (end == pos) return fallback;
  // The clamp needs 64 bits: with LineSpeed's limit, value * 10 + 9 can reach 21474836479.
  std::uint64_t value = 0;
  for (std::size_t i = pos; i < end; ++i) {
    value = std::min<std::uint64_t>(value * 10 + (line[i] - '0'), limit);
  }
  return static_cast<std::uint32_t>(value);
}

// A line speed as the game reads it: a signed 32-bit number of bits per second.
std::uint32_t LineSpeed(std::string_view line) { return LeadingNumber(line, 0, 2147483647); }

// The digit of a COMn line. A BBS that runs the door never has a local caller, so COM0 or a
// line without a digit there is port 1.
unsigned PortOf(std::string_view line) {
  return line.size() >= 4 && line[3] >= '1' && line[3] <= '9' ? line[3] - '0' : 1;
}

// A line without a leading digit, an empty one included, counts as ANSI; only a number equal to 0
// turns it off.
bool AnsiFlag(std::string_view line) { return LeadingNumber(line, 1) != 0; }

// Without control bytes, and without blanks at either end.
std::string Clean(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Compared unsigned, so that bytes from 128 up stay; as signed chars they would be negative
    // and dropped like control bytes.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte != 127) out += c;
  }
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return out.substr(first, out.find_last_not_of(' ') + 1 - first);
}

// A cleaned name split at its first blank.
std::pair<std::string, std::string> SplitName(std::string_view name) {
  const std::string whole = Clean(name);
  const std::size_t blank = whole.find(' ');
  if (blank == std::string::npos) return {whole, ""};
  // Cleaned again, as several blanks may part the names: "Ann", three blanks and "van Dam" give
  // Ann and van Dam.
  return {whole.substr(0, blank), Clean(std::string_view(whole).substr(blank + 1))};
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

// Clean takes line breaks out of the texts, so that none of them can shift the lines after it. The
// minutes go out as they stand and must be a whole number or empty, or ParseDropFile refuses the
// file. It also needs the blank after the speed to read that.
std::string EncodeDorinfo(const DorinfoFields& f) {
  const auto [first, last] = SplitName(f.caller);
  const auto [sysop_first, sysop_last] = SplitName(f.sysop);
  const std::vector<std::string> lines = {Clean(f.bbs),
                                          sysop_first,
                                          sysop_last,
                                          "COM" + std::to_string(f.port),
                                          std::to_string(f.speed) + " BAUD,N,8,1",
                                          "0",
                                          first,
                                          last,
                                          Clean(f.location),
                                          f.ansi ? "1" : "0",
                                          std::to_string(f.security),
                                          f.minutes};
  return JoinCrLf(lines);
}

// ReadBbsDropFile joins two empty name lines into a single blank, so a plain test for an empty
// text would take that for a name.
bool NamesCaller(const DorinfoFields& fields) { return !Clean(fields.caller).empty(); }

std::optional<BbsDropFile> BbsDropFileKind(std::string_view file_name) {
  const std::string name = Upper(file_name);
  if (name == "DOOR32.SYS") return BbsDropFile::kDoor32;
  if (name == "DOOR.SYS") return BbsDropFile::kDoorSys;
  if (name.size() >= 11 && name.starts_with("DORINFO") && name.ends_with(".DEF")) {
    return BbsDropFile::kDorinfo;
  }
  return std::nullopt;
}

// Lines may end in LF or CR LF, and the last one needs no ending. A line break at the very end
// adds no empty line.
std::vector<std::string> BbsDropFileLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(line);
    start = next;
  }
  return lines;
}

// Fields that a layout does not carry keep what `f` held on entry, so defaults belong there first:
// kDoor32 leaves the port, sysop and location alone, kDoorSys the BBS name. Security falls back to
// 10 and minutes to 60 when their lines have no leading digit.
void ReadBbsDropFile(BbsDropFile kind, const std::vector<std::string>& lines,
                     DorinfoFields& f) {
  const auto line = [&](std::size_t number) { return std::string(Line(lines, number)); };
  switch (kind) {
    case BbsDropFile::kDorinfo:
      f.bbs = line(1);
      f.sysop = line(2) + " " + line(3);
      f.port = PortOf(line(4));
      f.speed = LineSpeed(line(5));
      f.caller = line(7) + " " + line(8);
      f.location = line(9);
      f.ansi = AnsiFlag(line(10));
      f.security = LeadingNumber(line(11), 10);
      f.minutes = std::to_string(LeadingNumber(line(12), 60));
      break;
    // Comm type, handle, speed, BBS name, user number, real name, alias, security,
    // minutes, emulation, node.
    case BbsDropFile::kDoor32:
      f.speed = LineSpeed(line(3));
      if (!line(4).empty()) f.bbs = line(4);
      f.caller = !line(7).empty() ? line(7) : line(6);
      f.security = LeadingNumber(line(8), 10);
      f.minutes = std::to_string(LeadingNumber(line(9), 60));
      f.ansi = AnsiFlag(line(10));
      break;
    // Port (COM1:), speed, ..., 10 full name, 11 location, 15 security, 19 minutes,
    // 20 graphics (GR), ..., 35 sysop name, 36 alias.
    case BbsDropFile::kDoorSys:
      f.port = PortOf(line(1));
      f.speed = LineSpeed(line(2));
      f.caller = !line(36).empty() ? line(36) : line(10);
      f.location = line(11);
      f.security = LeadingNumber(line(15), 10);
      f.minutes = std::to_string(LeadingNumber(line(19), 60));
      f.ansi = line(20) == "GR" || line(20) == "gr";
      if (!line(35).empty()) f.sysop = line(35);
      break;
  }
}

LoginData ParseDropFile(const std::vector<std::string>& lines, const std::string& path) {
  LoginData d;
  d.BbsName = Field(lines, 1, 25);
  d.SysopName = JoinName(Field(lines, 2, 10), Field(lines, 3, 15));

  const std::string_view port = Line(lines, 4);
  // Unlike in PortOf, a 0 is kept and a missing digit becomes 0, which LogIn takes as a caller
  // without a remote line.
  d.DropPort = port.size() >= 4 && port[3] >= '0' && port[3] <= '9' ? port[3] - '0' : 0;

  const std::string_view speed = Line(lines, 5);
  const std::size_t space = speed.find(' ');
  // The speed is read only up to a blank: "9600 BAUD,N,8,1" gives 9600, while a bare "9600" leaves
  // DropLineSpeed as LoginData starts it.
  if (space != std::string_view::npos) {
    const std::int32_t bps = TextToNum(Text::Bytes(speed.substr(0, space)));
    d.DropLineSpeed = bps > 0 ? static_cast<std::uint32_t>(bps) : 0;
  }

  NumberField(lines, 6, path);
  d.UserName = JoinName(Field(lines, 7, kNameLength), Field(lines, 8, kNameLength));
  d.Alias = d.UserName;
  d.AnsiCaller = NumberField(lines, 10, path) != 0;
  d.SecurityLevel = NumberField(lines, 11, path);
  d.MinutesAllowed = NumberField(lines, 12, path);
  return d;
}

bool ReadDropFile(Game& g, const Text& path) {
  const auto lines = ReadTextLines(g.files(), path.view());
  if (!lines) return false;
  // The login data are replaced only once the whole file has parsed, so a FileError leaves the old
  // ones untouched.
  g.term.login = ParseDropFile(*lines, path.str());
  return true;
}

bool LocalLogIn(Game& g) {
  g.term.login.DropPort = 0;
  g.term.login.DropLineSpeed = 0;
  LocalPrompt(g, "Enter your name/alias : ");
  const Text name = Text::Bytes(g.platform.ReadLocalLine(kNameLength)).Sub(0, kNameLength);
  if (g.screen().WhereX() != 1) {
    g.screen().PutByte('\r');
    g.screen().PutByte('\n');
  }
  g.term.login.UserName = name;
  g.term.login.Alias = name;
  g.term.login.SysopName = "The Sysop";
  g.term.login.SecurityLevel = 32767;
  g.term.login.MinutesAllowed = 90;
  g.term.login.AnsiCaller = true;
  g.term.login.BbsName = "Home of Castle of Morvek";
  g.term.login.LocalLogin = true;
  if (name.empty()) {
    LocalLine(g.term, "You should learn to type in your name!");
    return false;
  }
  return true;
}

// `comm` is reset first, so a failed or local log-in returns it with its defaults; RemoteMode is
// set only at the end, for a drop file with a port other than 0. With an argument given the drop
// file is not read.
bool LogIn(Game& g, CommSettings& comm) {
  comm = CommSettings{};
  if (!g.args.empty()) {
    if (g.args[0] != "/l" && g.args[0] != "/L") {
      LocalLine(g.term, "Castle of Morvek supports /L for local mode or RESET to reset game");
      LocalLine(g.term, "");
      return false;
    }
    LocalLine(g.term, "Local Mode ...");
    return LocalLogIn(g);
  }
  if (!ReadDropFile(g, g.config.DropfilePath.text() + "DORINFO1.DEF")) {
    LocalLine(g.term, "ß The dropfile could not be found in the specified path");
    LocalLine(g.term, "ß please ensure that you have run the setup program & the path of");
    LocalLine(g.term, "ß the dropfile is correct.");
    LocalLine(g.term, "");
    return false;
  }
  if (g.term.login.DropPort != 0) {
    // The drop file counts ports from 1 and the comm settings from 0: COM2 becomes Port 1.
    comm.Port = static_cast<std::int16_t>(g.term.login.DropPort - 1);
    comm.LineSpeed = g.term.login.DropLineSpeed;
    comm.RemoteMode = true;
  }
  return true;
}

void PutNameInDropFile(Game& g, const Text& name) {
  const Text path = g.config.DropfilePath.text() + "DORINFO1.DEF";
  std::vector<std::string> lines =
      ReadTextLines(g.files(), path.view()).value_or(std::vector<std::string>{});
  // A missing or short file is filled up with empty lines, so that the indexes below exist;
  // ParseDropFile reads empty number lines as 0.
  if (lines.size() < 12) lines.resize(12);
  const std::string full = name.str();
  const std::size_t space = full.find(' ');
  lines[6] = full.substr(0, space);
  lines[7] = space == std::string::npos ? std::string() : full.substr(space + 1);
  g.files().WriteAll(path.view(), JoinCrLf(lines));
}

}  // namespace morvek
