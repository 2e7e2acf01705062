/*
 * Finds the directory a file lies in and turns it into a prefix for the data directories.
 * FindGameDirectory takes the first hit, has ExpandFullPath make it absolute by text alone,
 * without asking the file system about links, and cuts it after the last slash. DataDirectoryBase
 * then decides whether the result is short enough to use.
 */
#include "setup/game_directory.h"

#include <vector>

namespace morvek {
namespace {

// With 30 characters, even the longest default, "MONSTER/", gives 38, within the editor's limit of
// 40 for a directory.
constexpr std::size_t kLongestBase = 30;

// Empty parts are kept: "a::b" gives three parts, and an empty text gives one. The parts are views
// into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string joined(directory);
  if (!joined.empty() && joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

}  // namespace

std::string ExpandFullPath(std::string_view name, std::string_view current_directory) {
  std::string whole;
  if (!name.empty() && name.front() == '/') {
    whole = name;
  } else if (current_directory.empty()) {
    // Without a current directory the name is returned untouched, "." and ".." included.
    return std::string(name);
  } else {
    whole = JoinPath(current_directory, name);
  }
  std::vector<std::string_view> kept;
  for (const std::string_view part : Split(whole, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." at the root stays at the root. From "/game/bin", the name "../x.cfg" becomes
      // "/game/x.cfg".
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  std::string full;
  for (const std::string_view part : kept) {
    full += '/';
    full += part;
  }
  return full.empty() ? "/" : full;
}

GameDirectorySearch FindGameDirectory(Files& files, const SetupEnvironment& env,
                                      std::string_view file_name) {
  std::optional<std::string> found;
  if (files.Exists(file_name)) {
    found = std::string(file_name);
  } else if (!env.search_path.empty()) {
    for (const std::string_view directory : Split(env.search_path, ':')) {
      // An empty entry is the current directory, already searched.
      if (directory.empty()) continue;
      std::string candidate = JoinPath(directory, file_name);
      if (files.Exists(candidate)) {
        found = std::move(candidate);
        break;
      }
    }
  }
  GameDirectorySearch result;
  if (!found) return result;
  const std::string full = ExpandFullPath(*found, env.current_directory);
  const std::size_t slash = full.rfind('/');
  // This happens only when the current directory is unknown and the file was found under a name
  // without a slash.
  if (slash == std::string::npos) {
    result.outcome = GameDirectorySearch::Outcome::kNoSeparator;
    return result;
  }
  result.outcome = GameDirectorySearch::Outcome::kFound;
  result.directory = full.substr(0, slash + 1);
  return result;
}

Text DataDirectoryBase(std::string_view game_directory) {
  if (game_directory.size() > kLongestBase) return "./";
  return Text::Bytes(game_directory);
}

}  // namespace morvek
