// The subcommands of morvek-data that work on whole directories.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "content_set.h"

namespace morvek::data {

// Compiles the sources in `content_dir` into the game files under `out_dir` (LEVELS/,
// MONSTER/, ANSI/). Everything is read and checked first; when a fault is found nothing is
// written. Files are written to a staging directory and renamed into place. `summary`, when
// given, receives a line that says what was written.
Faults CompileContent(const std::string& content_dir, const std::string& out_dir,
                      std::string* summary = nullptr);

// A content directory that a check read.
struct CheckedDir {
  std::string kind;        // "LEVELS", "MONSTER", "ANSI" or "DB"
  std::string path;        // the directory read
  std::string configured;  // what MORVEK.CFG names instead, when it names one outside
                           // the game directory and the game directory has its own copy
  bool inside = true;      // whether `path` lies in the directory checked
};

// A directory that MORVEK.CFG names, as a host path: a relative one is taken from
// `game_dir`, each part is matched without regard to case, and the path is in normal form
// without a trailing slash.
std::string ConfiguredDir(const std::filesystem::path& game_dir, const std::string& dos);

// The directory of one kind ("LEVELS", "MONSTER", "ANSI", "DB") that a check or a repair of
// `game_dir` works on. MORVEK.CFG names it (`configured`, a host path); when that lies
// outside the game directory (a copied game directory still names the original's) and the
// game directory has its own directory of that name, that one is taken, and the entry says
// what the configuration names.
CheckedDir ChooseDir(const std::filesystem::path& game_dir, const char* kind,
                     const std::string& configured);

// The database directory of a game directory, as `morvek-install` lays it out.
inline constexpr char kDatabaseDir[] = "DB";

// Checks the content of an installation: a game directory whose MORVEK.CFG names the level,
// monster and ANSI directories, or a directory holding LEVELS/, MONSTER/ and ANSI/. A
// directory the configuration names outside the game directory is replaced by the game
// directory's own one of that name when there is one. `checked`, when given, receives the
// directories read.
Faults CheckInstallation(const std::string& dir, std::vector<CheckedDir>* checked = nullptr);

// The outcome of a check for the sysop: the directories read, notes on what MORVEK.CFG
// names, and the verdict; a directory whose content lies elsewhere is not called clean.
std::string DescribeCheck(const std::string& dir, const std::vector<CheckedDir>& checked,
                          const Faults& faults);

}  // namespace morvek::data
