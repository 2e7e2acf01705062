// DOS paths on a POSIX file system: separators, drive letters and case-blind names.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/posix_io.h"

namespace morvek {

namespace {

bool EntryExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// The entry of `dir` whose name equals `name` without regard to case, or "" when there
// is none. Of several, the one first in byte order is taken, so the choice is stable.
std::string FindIgnoringCase(const std::string& dir, std::string_view name) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return "";
  std::string best;
  while (const dirent* entry = readdir(d)) {
    const std::string_view candidate = entry->d_name;
    if (!SameIgnoringCase(candidate, name)) continue;
    if (best.empty() || candidate < best) best = candidate;
  }
  closedir(d);
  return best;
}

std::vector<std::string_view> Components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (end > start) parts.push_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

// Backslashes as slashes, without a leading drive letter.
std::string HostSpelling(std::string_view dos_path) {
  std::string path(dos_path);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    path.erase(0, 2);
  }
  return path;
}

// The existing spelling of a host path, found component by component without regard to
// case; components from the first one that is missing stay as they are.
std::string ResolveCase(std::string path) {
  if (path.empty() || EntryExists(path)) return path;

  const bool absolute = path.front() == '/';
  const bool trailing_slash = path.back() == '/';
  std::string resolved = absolute ? "/" : "";
  bool parent_exists = true;
  bool first = true;
  for (std::string_view part : Components(path)) {
    if (!first) resolved += '/';
    first = false;
    const std::string parent = resolved;
    std::string exact = resolved + std::string(part);
    if (parent_exists && part != "." && part != ".." && !EntryExists(exact)) {
      const std::string dir = parent.empty() ? "." : parent;
      const std::string match = FindIgnoringCase(dir, part);
      if (match.empty()) {
        parent_exists = false;
      } else {
        exact = resolved + match;
      }
    }
    resolved = std::move(exact);
  }
  if (trailing_slash && resolved.back() != '/') resolved += '/';
  return resolved;
}

}  // namespace

std::string ResolveDosPath(std::string_view dos_path) { return ResolveCase(HostSpelling(dos_path)); }

std::string ResolveDosPathIn(std::string_view dir, std::string_view dos_path) {
  std::string path = HostSpelling(dos_path);
  if (!dir.empty() && !path.starts_with('/')) path = std::string(dir) + "/" + path;
  return ResolveCase(std::move(path));
}

}  // namespace morvek
