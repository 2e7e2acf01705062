// The drop file of a node: a BBS's drop file, or the door starter's caller, written as the
// DORINFO1.DEF that the game started in a node directory reads.
#pragma once

#include <optional>
#include <string>

namespace morvek::data {

// Whom the node's drop file describes. Without a BBS drop file, `user` or `login`, the
// caller is nobody named (the game then asks nothing and finds no name).
struct NodeDropFileRequest {
  std::string node_dir;               // the directory the game starts in
  std::string bbs_drop_file;          // DORINFOn.DEF, DOOR32.SYS or DOOR.SYS, or ""
  std::optional<std::string> user;    // no BBS: the name the system logged the caller in as
  bool login = false;                 // no BBS: the caller gives his name to the game
  std::string bbs = "the BBS";        // the BBS's name where the drop file has none
  std::string minutes = "60";         // a `user` or `login` caller's minutes, digits
};

// The file a BBS names `path`: `path` itself when it exists, else the regular file of its
// directory whose name matches without regard to case (the first in byte order), else
// `path`.
std::string FindBbsDropFile(const std::string& path);

// Writes the node's DORINFO1.DEF into the directory that DropfilePath of its MORVEK.CFG
// names, resolved as the game started in the node directory resolves it (made when
// missing), through a temporary file renamed into place. "" when it is written, else the
// message for the sysop; nothing is written then.
std::string WriteNodeDropFile(const NodeDropFileRequest& request);

}  // namespace morvek::data
