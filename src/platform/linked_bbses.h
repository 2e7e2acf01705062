// The BBSes whose callers a door server takes over rlogin (morvek-door --rlogin): the
// sysop's file "bbses" in the game directory, and the count of each BBS's callers on the
// game's nodes.
//
// The file holds one BBS a line, "TAG<TAB>ADDRESSES<TAB>NODES" ended by LF: the tag its
// callers' names carry (1 to 8 letters and digits, one BBS a tag whatever the case of its
// letters), the addresses and networks it may call from (comma-separated, such as
// "192.0.2.7, 2001:db8::/32"), and the most nodes its callers may hold at once (0 to 99).
// Lines starting with '#' and blank lines are kept as they are.
//
//   # tag  addresses                 nodes
//   TST    127.0.0.1                 4
//   EGN    198.51.100.0/24,::1       2
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_lock.h"
#include "platform/files.h"
#include "platform/net_address.h"

namespace morvek {

inline constexpr std::size_t kMostTagLength = 8;
inline constexpr int kMostBbsNodes = 99;

struct LinkedBbs {
  std::string tag;
  std::string addresses;  // as the file writes them
  std::vector<Network> networks;
  int nodes = 0;

  // True when canonical address `address` lies in one of the BBS's networks.
  bool Allows(std::string_view address) const;
  // The tag in capitals, as callers' names carry it.
  std::string NameTag() const;
  // The file's line for the BBS, without its line end.
  std::string Line() const;
};

// True when `a` and `b` are one tag: equal but for the case of a-z.
bool SameTag(std::string_view a, std::string_view b);

// The BBS of the three fields, or nullopt with `problem` set to what is wrong with them.
std::optional<LinkedBbs> MakeLinkedBbs(std::string_view tag, std::string_view addresses,
                                       std::string_view nodes, std::string& problem);

struct LinkedBbsFile {
  // Every line in order; `bbs` is set for the lines that hold one.
  struct Line {
    std::string text;
    std::optional<LinkedBbs> bbs;
  };
  std::vector<Line> lines;

  // The BBS of tag `tag` (the case aside), or null.
  const LinkedBbs* Find(std::string_view tag) const;
  // Puts `bbs` in the place of the line of its tag, or adds it at the end; true when it
  // took the place of one.
  bool Put(const LinkedBbs& bbs);
  // Takes the line of `tag` out; false when there is none.
  bool Remove(std::string_view tag);
  std::string Format() const;
};

// Parses the file's bytes. A line that is neither a comment nor a BBS, or that repeats a
// tag, throws FileError (EINVAL) whose operation names the line and the fault.
LinkedBbsFile ParseLinkedBbses(std::string_view bytes, const std::string& path);
// The file at `dos_path` parsed, or nullopt when it does not exist.
std::optional<LinkedBbsFile> ReadLinkedBbses(Files& files, std::string_view dos_path);

// One node held for a caller of `bbs`: a lock on one of its `nodes` bytes in the lock file
// at `dos_path` (each tag has a range of its own there), taken by the first of them that no
// running node holds. Null when all of them are held: the BBS's callers fill its nodes.
std::unique_ptr<ByteLock> TakeBbsNode(Files& files, std::string_view dos_path,
                                      const LinkedBbs& bbs);

}  // namespace morvek
