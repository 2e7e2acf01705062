#include "screen_source.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "cp437_text.h"

namespace morvek::data {
namespace {

constexpr char kEsc = '\033';
// Resets the colours before clearing, as many terminals fill a cleared screen with the current
// background, then goes to the top left.
constexpr std::string_view kPageStart = "\033[0m\033[2J\033[1;1H";
// One step right from column 1, where the preceding line end leaves the cursor, to the panel's
// first column.
constexpr std::string_view kPanelLineStart = "\033[C";
constexpr std::string_view kReset = "\033[0m";
// A letter's index is its colour number in both directions, so the order must not change.
constexpr std::string_view kColourLetters = "xrgybpcw";  // in ANSI colour order

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The SGR parameter of one markup code character, or -1.
int CodeParameter(char c) {
  if (c == '0' || c == '1' || c == '5') return c - '0';
  // Setting this bit makes an ASCII capital small, so both cases find the same colour.
  const char lower = static_cast<char>(c | 0x20);
  const auto index = kColourLetters.find(lower);
  if (!IsLetter(c) || index == std::string_view::npos) return -1;
  // Small letters set the foreground and capitals the background: 'r' has index 1 and gives 31,
  // 'R' gives 41.
  return static_cast<int>(index) + (c == lower ? 30 : 40);
}

// ESC[...m sequences for a run of codes: at most three parameters each, and a 0 only in the
// first place (the local screen ignores it anywhere else).
std::string Sgr(const std::vector<int>& params) {
  std::string out;
  std::vector<int> group;
  auto flush = [&] {
    if (group.empty()) return;
    out += "\033[";
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (i > 0) out += ';';
      out += std::to_string(group[i]);
    }
    out += 'm';
    group.clear();
  };
  for (const int p : params) {
    // Closes the group before a parameter that may not join it: 1, 33, 44, 5 become ESC[1;33;44m
    // and ESC[5m, while 33, 0, 31 become ESC[33m and ESC[0;31m.
    if (group.size() == 3 || (p == 0 && !group.empty())) flush();
    group.push_back(p);
  }
  flush();
  return out;
}

// The width counts displayed characters, so it is smaller than the byte count when a line holds
// colour codes or escape sequences.
struct CompiledLine {
  std::string bytes;
  int width = 0;
};

// One source line (without its line end) into bytes; nullopt after a fault.
std::optional<CompiledLine> CompileLine(std::string_view line, const std::string& where,
                                        Faults& faults) {
  CompiledLine out;
  bool in_sequence = false;  // after {esc}, up to the sequence's final letter
  std::size_t i = 0;
  while (i < line.size()) {
    // The column in a fault counts characters from 1, not bytes, so it matches what an editor
    // shows for a line with accented or box characters.
    const std::string column = where + ":" + std::to_string(Utf8Length(line.substr(0, i)) + 1);
    if (line[i] == '{') {
      // Tested before the search for '}', or a doubled brace would be taken for the start of a
      // code.
      if (i + 1 < line.size() && line[i + 1] == '{') {
        out.bytes += '{';
        ++out.width;
        i += 2;
        continue;
      }
      const auto close = line.find('}', i);
      if (close == std::string_view::npos) {
        AddFault(faults, column, "'{' without its '}' (write {{ for a brace)");
        return std::nullopt;
      }
      const std::string_view codes = line.substr(i + 1, close - i - 1);
      i = close + 1;
      // Only the ESC byte is written here. What follows in the source, such as "[5C", passes
      // through the character branch below without adding width, so a cursor move is not counted
      // in the line's width.
      if (codes == "esc") {
        out.bytes += kEsc;
        in_sequence = true;
        continue;
      }
      if (codes.empty()) {
        AddFault(faults, column, "empty colour code {}");
        return std::nullopt;
      }
      std::vector<int> params;
      for (const char c : codes) {
        const int p = CodeParameter(c);
        if (p < 0) {
          AddFault(faults, column,
                   std::string("'") + c + "' is not a colour code (0, 1, 5, x b g c r p y w)");
          return std::nullopt;
        }
        params.push_back(p);
      }
      out.bytes += Sgr(params);
      continue;
    }
    // One UTF-8 character.
    std::size_t len = 1;
    // The lead byte gives the length. At the end of the line substr shortens a character that is
    // cut off, and Utf8ToCp437 gets whatever is there to judge.
    const auto lead = static_cast<unsigned char>(line[i]);
    if (lead >= 0xF0) {
      len = 4;
    } else if (lead >= 0xE0) {
      len = 3;
    } else if (lead >= 0xC0) {
      len = 2;
    }
    const std::string_view ch = line.substr(i, len);
    i += len;
    if (ch.size() == 1 && (static_cast<unsigned char>(ch[0]) < 0x20 || ch[0] == 0x7F)) {
      AddFault(faults, column, "a control character (tabs too) has no place in a screen line");
      return std::nullopt;
    }
    std::string problem;
    const auto bytes = Utf8ToCp437(ch, problem);
    if (!bytes) {
      AddFault(faults, column, problem);
      return std::nullopt;
    }
    // Some printable Unicode signs, such as the heart, have codes below 0x20 in code page 437.
    // Inside an escape sequence this test is not made.
    if (!in_sequence && static_cast<unsigned char>((*bytes)[0]) < 0x20) {
      AddFault(faults, column,
               "'" + std::string(ch) +
                   "' is a control byte in code page 437 and shows "
                   "differently from terminal to terminal");
      return std::nullopt;
    }
    out.bytes += *bytes;
    if (in_sequence) {
      // The first ASCII letter ends the sequence, and the characters after it count as displayed
      // again. A '[' is no letter, so it does not end it.
      in_sequence = !IsLetter(ch[0]);
    } else {
      ++out.width;
    }
  }
  return out;
}

// The views point into `text`, which must outlive them. A final line end adds no empty line:
// "a\nb\n" gives two lines, and an empty text gives none.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

ScreenKind KindOfScreen(std::string_view name) {
  auto lower = std::string(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "genstore.ans" || lower == "vending.ans") return ScreenKind::kPanel;
  auto digit_picture = [&](std::string_view stem) {
    // The size test comes first and keeps the index in range. The 5 stands for one digit and
    // ".ans": "key3.ans" has 3 + 5 characters and matches, while "key10.ans" does not and is a
    // full screen.
    return lower.size() == stem.size() + 5 && lower.starts_with(stem) &&
           std::isdigit(static_cast<unsigned char>(lower[stem.size()])) && lower.ends_with(".ans");
  };
  if (digit_picture("gatek") || digit_picture("key")) return ScreenKind::kPanel;
  if (lower == "tdead.ans" || lower == "ydead.ans") return ScreenKind::kDeath;
  return ScreenKind::kFull;
}

int LinesPerPage(ScreenKind kind) {
  switch (kind) {
    case ScreenKind::kDeath:
      return 22;
    case ScreenKind::kPanel:
      return kPanelHeight;
    case ScreenKind::kFull:
      break;
  }
  return 21;
}

std::optional<std::string> CompileScreen(std::string_view source, ScreenKind kind,
                                         const std::string& path, Faults& faults) {
  const bool panel = kind == ScreenKind::kPanel;
  const int width_limit = panel ? kPanelWidth : kScreenWidth;
  // Starts with one page, so a source without {page} still has one. page_where runs parallel to it
  // and holds the place that a page's length fault names.
  std::vector<std::vector<std::string>> pages(1);
  std::vector<std::string> page_where = {path + ":1"};
  // Faults clear this flag instead of returning, so that one run reports the faults of all lines
  // and pages.
  bool ok = true;
  const auto lines = SplitLines(source);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string where = path + ":" + std::to_string(n + 1);
    // The marker must be the whole line; with other text beside it, CompileLine reads it as colour
    // codes and rejects the 'a'.
    if (lines[n] == "{page}") {
      if (panel) {
        AddFault(faults, where, "a panel picture has only one page");
        ok = false;
      }
      pages.emplace_back();
      page_where.push_back(where);
      continue;
    }
    auto line = CompileLine(lines[n], where, faults);
    if (!line) {
      ok = false;
      // The failed line is left out of its page's count, which does no harm because the screen is
      // already refused.
      continue;
    }
    if (line->width > width_limit) {
      AddFault(faults, where,
               "line is " + std::to_string(line->width) + " columns wide, more than the " +
                   std::to_string(width_limit) + (panel ? " of the side panel" : " of a screen"));
      ok = false;
    }
    pages.back().push_back(std::move(line->bytes));
  }
  const int per_page = LinesPerPage(kind);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const bool last = p + 1 == pages.size();
    // The last page leaves a row for the prompt that follows the file, and ends before the
    // pager's own pause.
    const int limit = panel ? per_page : (last ? per_page - 1 : per_page);
    if (static_cast<int>(pages[p].size()) > limit) {
      AddFault(faults, page_where[p],
               (panel ? std::string("picture") : "page " + std::to_string(p + 1)) + " has " +
                   Counted(pages[p].size(), "line", "lines") + ", more than " +
                   std::to_string(limit) + (panel ? " (the side panel's rows)" : ""));
      ok = false;
    }
  }
  if (!ok) return std::nullopt;

  std::string out;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (!panel) out += kPageStart;
    auto& page = pages[p];
    // Fills an inner page with empty lines so that the pager's pause falls at its end: 5 lines of
    // a full screen get 16 more. Without this the next page's clear would come before the pause.
    if (!panel && p + 1 < pages.size()) page.resize(per_page);
    for (const std::string& line : page) {
      if (panel) out += kPanelLineStart;
      out += line;
      out += "\r\n";
    }
  }
  // Keeps the last colours from running into what is displayed after the file.
  out += kReset;
  return out;
}

void LoadScreenSources(const std::string& dir, ContentSet& content, Faults& faults) {
  namespace fs = std::filesystem;
  // With an error code the directory test does not throw; a path that cannot be examined counts as
  // missing.
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    AddFault(faults, dir, "missing (the screen sources)");
    return;
  }
  std::vector<fs::path> sources;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == ".txt") {
      sources.push_back(entry.path());
    }
  }
  // Directory order is unspecified; sorting gives the faults the same order on each run.
  std::sort(sources.begin(), sources.end());
  for (const auto& source : sources) {
    std::ifstream in(source, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string name = source.stem().string() + ".ans";
    const std::string path = source.string();
    auto bytes = CompileScreen(text.str(), KindOfScreen(name), path, faults);
    // A source with faults gets no entry, and the loop goes on to report on the others.
    if (bytes) content.screens[name] = {std::move(*bytes), path};
  }
}

std::string DecompileScreen(std::string_view ans, ScreenKind kind) {
  const bool panel = kind == ScreenKind::kPanel;
  std::string out;
  std::string line;
  // True at the start and after each line feed. The framing is recognised only there; the same
  // bytes in the middle of a line are kept as codes.
  bool at_line_start = true;
  int pages_done = 0;
  std::size_t i = 0;
  std::vector<std::string> page_lines;
  auto end_page = [&](bool last) {
    if (pages_done > 0) out += "{page}\n";
    // Blank lines at the end of an inner page only fill it up to the pager's pause.
    while (!last && !page_lines.empty() && page_lines.back().empty()) page_lines.pop_back();
    for (const auto& l : page_lines) out += l + "\n";
    page_lines.clear();
    ++pages_done;
  };
  while (i < ans.size()) {
    // Both framing tests must precede the general escape branch, because the framing begins with
    // ESC and would otherwise come out as codes in the text.
    if (!panel && ans.substr(i).starts_with(kPageStart) && at_line_start) {
      // A page start at the very beginning opens the first page, so there is no earlier page to
      // close.
      if (i > 0) end_page(false);
      i += kPageStart.size();
      continue;
    }
    if (panel && at_line_start && ans.substr(i).starts_with(kPanelLineStart)) {
      i += kPanelLineStart.size();
      // Only one step is dropped per line; a second ESC[C belongs to the picture and is kept as
      // {esc}[C.
      at_line_start = false;
      continue;
    }
    const char c = ans[i];
    if (c == kEsc) {
      std::size_t end = i + 1;
      while (end < ans.size() && !IsLetter(ans[end])) ++end;
      // Limited to the end of the input, so that a sequence without its final letter is taken as
      // far as it goes.
      const std::string_view seq = ans.substr(i, std::min(end + 1, ans.size()) - i);
      i += seq.size();
      at_line_start = false;
      // Only a reset that ends the file is dropped; elsewhere it becomes {0}.
      if (i == ans.size() && seq == kReset) break;  // the compiler's closing reset
      std::string codes;
      bool plain_sgr = seq.size() >= 3 && seq[1] == '[' && seq.back() == 'm';
      if (plain_sgr) {
        std::string_view params = seq.substr(2, seq.size() - 3);
        std::size_t start = 0;
        // The `<=` also visits an empty last parameter. ESC[m therefore gives one empty parameter,
        // is not plain, and is kept as {esc}[m.
        while (plain_sgr && start <= params.size()) {
          auto semi = params.find(';', start);
          if (semi == std::string_view::npos) semi = params.size();
          const std::string p(params.substr(start, semi - start));
          if (p == "0" || p == "1" || p == "5") {
            codes += p;
          } else if (p.size() == 2 && (p[0] == '3' || p[0] == '4') && p[1] >= '0' && p[1] <= '7') {
            // The second digit is the index into the colour letters: ESC[1;33;44m becomes {1yB}.
            const char letter = kColourLetters[p[1] - '0'];
            codes += p[0] == '3' ? letter : static_cast<char>(letter - 'a' + 'A');
          } else {
            plain_sgr = false;
          }
          start = semi + 1;
        }
      }
      if (plain_sgr && !codes.empty()) {
        line += "{" + codes + "}";
      } else {
        // A sequence that colour codes cannot express is kept literally after {esc}, so ESC[2J
        // becomes {esc}[2J and compiles back to the same bytes.
        line += "{esc}" + Cp437ToUtf8(seq.substr(1));
      }
      continue;
    }
    ++i;
    if (c == '\r') continue;
    if (c == '\n') {
      page_lines.push_back(line);
      line.clear();
      at_line_start = true;
      continue;
    }
    at_line_start = false;
    // A brace is doubled because CompileLine takes a single one for the start of a code.
    line += c == '{' ? std::string("{{") : Cp437ToUtf8(std::string_view(&c, 1));
  }
  // Keeps a last line that has no line feed, which files not written by CompileScreen may have.
  if (!line.empty()) page_lines.push_back(line);
  end_page(true);
  return out;
}

}  // namespace morvek::data
