// Finding the game's directory when the configuration file is first created: the file is
// looked for in the current directory and then along the search path, and the directory
// of the first one found, as a full path, names the default data directories.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"
#include "platform/files.h"

namespace morvek {

// What the editor knows of its surroundings; the program's main() fills it in, so that
// the editor itself reads no environment.
struct SetupEnvironment {
  std::string search_path;        // the PATH variable: directories separated by ':'
  std::string current_directory;  // the full path of the working directory
};

struct GameDirectorySearch {
  enum class Outcome { kFound, kNotFound, kNoSeparator };
  Outcome outcome = Outcome::kNotFound;
  std::string directory;  // with its trailing '/', when found
};

// `name` made absolute against `current_directory` and cleaned of "." and ".." parts.
// A relative name stays relative when the current directory is unknown (empty).
std::string ExpandFullPath(std::string_view name, std::string_view current_directory);

// Looks for `file_name` in the current directory, then in each directory of the search
// path, and gives the full path of the first hit cut after its last '/'.
GameDirectorySearch FindGameDirectory(Files& files, const SetupEnvironment& env,
                                      std::string_view file_name);

// The directory that prefixes the four default data directories: the game directory, or
// "./" when that is longer than 30 characters.
Text DataDirectoryBase(std::string_view game_directory);

}  // namespace morvek
