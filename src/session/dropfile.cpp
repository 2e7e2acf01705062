#include "session/dropfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "door/helpers.h"
#include "door/markup.h"
#include "platform/files.h"
#include "session/game.h"

namespace morvek {
namespace {

constexpr std::size_t kNameLength = 35;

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
  const bool numeric = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                                      [](char c) { return c >= '0' && c <= '9'; });
  if (!numeric) {
    throw FileError{EINVAL, "read a number from line " + std::to_string(number) + " of", path};
  }
  std::uint32_t value = 0;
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

}  // namespace

LoginData ParseDropFile(const std::vector<std::string>& lines, const std::string& path) {
  LoginData d;
  d.bbs_name = Field(lines, 1, 25);
  d.sysop_name = JoinName(Field(lines, 2, 10), Field(lines, 3, 15));

  const std::string_view port = Line(lines, 4);
  d.drop_port = port.size() >= 4 && port[3] >= '0' && port[3] <= '9' ? port[3] - '0' : 0;

  const std::string_view speed = Line(lines, 5);
  const std::size_t space = speed.find(' ');
  if (space != std::string_view::npos) {
    const std::int32_t bps = TextToNum(Text::Bytes(speed.substr(0, space)));
    d.drop_line_speed = bps > 0 ? static_cast<std::uint32_t>(bps) : 0;
  }

  NumberField(lines, 6, path);
  d.UserName = JoinName(Field(lines, 7, kNameLength), Field(lines, 8, kNameLength));
  d.alias = d.UserName;
  d.AnsiCaller = NumberField(lines, 10, path) != 0;
  d.SecurityLevel = NumberField(lines, 11, path);
  d.MinutesAllowed = NumberField(lines, 12, path);
  return d;
}

bool ReadDropFile(Game& g, const Text& path) {
  const auto lines = ReadTextLines(g.files(), path.view());
  if (!lines) return false;
  g.term.login = ParseDropFile(*lines, path.str());
  return true;
}

bool LocalLogIn(Game& g) {
  g.term.login.drop_port = 0;
  g.term.login.drop_line_speed = 0;
  LocalPrompt(g, "Enter your name/alias : ");
  const Text name = Text::Bytes(g.platform.ReadLocalLine(kNameLength)).Sub(0, kNameLength);
  if (g.screen().WhereX() != 1) {
    g.screen().PutByte('\r');
    g.screen().PutByte('\n');
  }
  g.term.login.UserName = name;
  g.term.login.alias = name;
  g.term.login.sysop_name = "The Sysop";
  g.term.login.SecurityLevel = 32767;
  g.term.login.MinutesAllowed = 90;
  g.term.login.AnsiCaller = true;
  g.term.login.bbs_name = "Home of Castle of Morvek";
  g.term.login.local_login = true;
  if (name.empty()) {
    LocalLine(g.term, "You should learn to type in your name!");
    return false;
  }
  return true;
}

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
  if (g.term.login.drop_port != 0) {
    comm.port = static_cast<std::int16_t>(g.term.login.drop_port - 1);
    comm.line_speed = g.term.login.drop_line_speed;
    comm.RemoteMode = true;
  }
  return true;
}

}  // namespace morvek
