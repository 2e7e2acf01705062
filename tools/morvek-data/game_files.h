// The content as game files: encoding a ContentSet into the files the game opens, and reading
// an installed set of files back with the faults a damaged file shows.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "content_set.h"

namespace morvek::data {

// The three content directories of an installation.
struct ContentDirs {
  std::string levels;    // LevelPath: castle.dat, GATE.DAT, the store files, traps, texts
  std::string monsters;  // MonsterPath: LEVEL1.DAT .. LEVEL0.DAT
  std::string ansi;      // AnsiPath: the screen files
};

// The subdirectories that `compile` writes under its output directory.
inline constexpr char kLevelsDir[] = "LEVELS";
inline constexpr char kMonstersDir[] = "MONSTER";
inline constexpr char kAnsiDir[] = "ANSI";

// Every file of the content, keyed by its path under the output directory
// ("LEVELS/castle.dat", "MONSTER/LEVEL1.DAT", "ANSI/title1.ans").
std::map<std::string, std::string> EncodeContentFiles(const ContentSet& content);

// The file named `name` in `dir`, matched without regard to case as DOS names are; nullopt
// when there is none.
std::optional<std::string> FindFileCaseless(const std::string& dir, const std::string& name);

// Reads every content file from `dirs` into `content`. A missing file, a size that is not a
// whole number of records, or a text whose length byte exceeds its field is a fault.
void ReadContentFiles(const ContentDirs& dirs, ContentSet& content, Faults& faults);

}  // namespace morvek::data
