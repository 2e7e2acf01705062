/*
 * Turns the linked-BBS list from bytes into lines and back, and hands out node slots as byte
 * locks. Reading splits the bytes at line ends, keeps comments and blank lines as text and passes
 * the three tab-separated fields of other lines through one validator, so a parsed entry has a
 * well-formed tag, parsed networks and a node limit in range. Tags are compared without regard to
 * case throughout, in lookup, in replacement and in the lock range, so one spelling cannot get
 * slots apart from another.
 */
#include "platform/linked_bbses.h"

#include <algorithm>
#include <cerrno>

namespace morvek {
namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsTagChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The parts are views into `s`, so its characters must outlive them. Empty parts are kept: "a,,b"
// gives three and an empty string gives one, which is how a stray comma reaches the address check
// and is refused there.
std::vector<std::string_view> Split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = s.find(separator);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

// Blanks before '#' are allowed, and a line of tabs alone counts as blank, so neither is taken for
// a BBS with missing fields.
bool IsKeptText(std::string_view line) {
  line = TrimBlanks(line);
  return line.empty() || line.front() == '#';
}

// Each tag's nodes lie in a range of their own of the lock file: the tag read as a number
// in base 37 (a letter or digit is 1 to 36; eight of them stay below 37^8), times the most
// nodes a BBS may have.
std::uint64_t TagRange(std::string_view tag) {
  std::uint64_t n = 0;
  for (char c : tag) {
    const char u = Upper(c);
    // Digits sort before letters in ASCII, so one comparison tells them apart. No character counts
    // as 0, which keeps tags of different lengths on different numbers. "TST" is 30, 29, 30: 30 *
    // 1369 + 29 * 37 + 30 = 42173, so its range starts at byte 4217300.
    n = n * 37 + static_cast<std::uint64_t>(u <= '9' ? u - '0' + 1 : u - 'A' + 11);
  }
  return n * (kMostBbsNodes + 1);
}

}  // namespace

bool LinkedBbs::Allows(std::string_view address) const {
  return std::any_of(networks.begin(), networks.end(),
                     [&](const Network& n) { return n.Contains(address); });
}

std::string LinkedBbs::NameTag() const {
  std::string upper = tag;
  std::transform(upper.begin(), upper.end(), upper.begin(), Upper);
  return upper;
}

std::string LinkedBbs::Line() const {
  return tag + "\t" + addresses + "\t" + std::to_string(nodes);
}

bool SameTag(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Upper(x) == Upper(y); });
}

// `problem` is written just on failure; ParseLinkedBbses relies on it staying empty for a good
// line. The tag and the node count are not trimmed, so a blank around either is refused, while
// blanks around the addresses are dropped.
std::optional<LinkedBbs> MakeLinkedBbs(std::string_view tag, std::string_view addresses,
                                       std::string_view nodes, std::string& problem) {
  LinkedBbs bbs;
  if (tag.empty() || tag.size() > kMostTagLength ||
      !std::all_of(tag.begin(), tag.end(), IsTagChar)) {
    problem = "a tag is 1 to " + std::to_string(kMostTagLength) + " letters and digits, not '" +
              std::string(tag) + "'";
    return std::nullopt;
  }
  bbs.tag = std::string(tag);
  for (std::string_view part : Split(addresses, ',')) {
    part = TrimBlanks(part);
    const std::optional<Network> network = ParseNetwork(part);
    if (!network) {
      problem =
          "'" + std::string(part) +
          "' is no address or network (such as 192.0.2.7 or 2001:db8::/32; names are not taken)";
      return std::nullopt;
    }
    bbs.networks.push_back(*network);
  }
  bbs.addresses = std::string(TrimBlanks(addresses));
  // Two digits at most keep the value within 99 and std::stoi within its range. "04" passes and is
  // written back as "4".
  const bool number =
      !nodes.empty() && nodes.size() <= 2 &&
      std::all_of(nodes.begin(), nodes.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!number) {
    problem = "the most nodes is a number from 0 to " + std::to_string(kMostBbsNodes) + ", not '" +
              std::string(nodes) + "'";
    return std::nullopt;
  }
  bbs.nodes = std::stoi(std::string(nodes));
  return bbs;
}

// The pointer leads into `lines`, so adding or removing a line can leave it dangling.
const LinkedBbs* LinkedBbsFile::Find(std::string_view tag) const {
  for (const Line& line : lines) {
    if (line.bbs && SameTag(line.bbs->tag, tag)) return &*line.bbs;
  }
  return nullptr;
}

bool LinkedBbsFile::Put(const LinkedBbs& bbs) {
  for (Line& line : lines) {
    if (line.bbs && SameTag(line.bbs->tag, bbs.tag)) {
      line.bbs = bbs;
      return true;
    }
  }
  lines.push_back(Line{"", bbs});
  return false;
}

bool LinkedBbsFile::Remove(std::string_view tag) {
  const auto at = std::find_if(lines.begin(), lines.end(), [&](const Line& line) {
    return line.bbs && SameTag(line.bbs->tag, tag);
  });
  if (at == lines.end()) return false;
  lines.erase(at);
  return true;
}

// Each line gets an LF, the last one too, so a file read with CR LF ends or without a final line
// end comes out with LF ends.
std::string LinkedBbsFile::Format() const {
  std::string out;
  for (const Line& line : lines) out += (line.bbs ? line.bbs->Line() : line.text) + "\n";
  return out;
}

LinkedBbsFile ParseLinkedBbses(std::string_view bytes, const std::string& path) {
  LinkedBbsFile file;
  std::size_t number = 0;
  while (!bytes.empty()) {
    // Comments and blank lines are counted too, so the number in an error matches what a text
    // editor shows.
    ++number;
    const std::size_t end = bytes.find('\n');
    std::string_view text = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    LinkedBbsFile::Line line;
    if (IsKeptText(text)) {
      line.text = std::string(text);
      file.lines.push_back(line);
      continue;
    }
    std::string problem;
    const std::vector<std::string_view> fields = Split(text, '\t');
    if (fields.size() != 3) {
      problem = "a line is a tag, a tab, the addresses, a tab and the most nodes";
    } else {
      line.bbs = MakeLinkedBbs(fields[0], fields[1], fields[2], problem);
      // The current line is not in `file` yet, so a match here is an earlier line: "tst" after
      // "TST" is refused.
      if (line.bbs && file.Find(line.bbs->tag) != nullptr) {
        problem = "the tag " + line.bbs->tag + " is on an earlier line too";
      }
    }
    if (!problem.empty()) {
      throw FileError{EINVAL, "read line " + std::to_string(number) + " (" + problem + ") of",
                      path};
    }
    file.lines.push_back(line);
  }
  return file;
}

std::optional<LinkedBbsFile> ReadLinkedBbses(Files& files, std::string_view dos_path) {
  const std::optional<std::string> bytes = files.ReadAll(dos_path);
  if (!bytes) return std::nullopt;
  // The error carries the host path rather than the DOS spelling. An existing but empty file gives
  // a list with no lines, not nullopt.
  return ParseLinkedBbses(*bytes, files.HostPath(dos_path));
}

std::unique_ptr<ByteLock> TakeBbsNode(Files& files, std::string_view dos_path,
                                      const LinkedBbs& bbs) {
  const std::uint64_t first = TagRange(bbs.tag);
  // The lock attempt is itself the claim, so two nodes starting together cannot both get one byte.
  // With a limit of 4, "TST" tries bytes 4217300 to 4217303; with 0 nothing is tried and the
  // result is null. The slot stays taken as long as the returned lock lives.
  for (int node = 0; node < bbs.nodes; ++node) {
    if (auto lock = files.TryLockBytes(dos_path, first + static_cast<std::uint64_t>(node), 1)) {
      return lock;
    }
  }
  return nullptr;
}

}  // namespace morvek
