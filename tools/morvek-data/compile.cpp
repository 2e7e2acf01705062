/*
 * Turns a directory of text sources into game files in four stages: load, check, encode and write.
 * One ContentSet carries the records from stage to stage, and one Faults list gathers what goes
 * wrong and is also the return value. A stage that leaves a fault ends the run, so content that
 * breaks a rule never reaches the step that touches the disk.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "commands.h"
#include "content_rules.h"
#include "content_source.h"
#include "game_files.h"

namespace morvek::data {
namespace {

namespace fs = std::filesystem;

// Titles are numbered from 1; the set needs every one up to the last present.
int TitleCount(const ContentSet& content) {
  // With title1.ans and title2.ans alone this gives 2. Without title1.ans it gives 0, which
  // CompileContent raises to 1 so that the first title is still demanded.
  int n = 0;
  while (content.screens.count("title" + std::to_string(n + 1) + ".ans") != 0) ++n;
  return n;
}

void WriteFiles(const std::map<std::string, std::string>& files, const fs::path& out,
                Faults& faults) {
  std::error_code ec;
  fs::create_directories(out, ec);
  // Staging sits inside `out` so that the renames below normally stay on one file system, as a
  // rename must.
  const fs::path staging = out / (".morvek-data-staging-" + std::to_string(::getpid()));
  fs::remove_all(staging, ec);
  try {
    for (const auto& [name, bytes] : files) {
      const fs::path path = staging / name;
      fs::create_directories(path.parent_path());
      std::ofstream file(path, std::ios::binary | std::ios::trunc);
      file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      file.close();
      // Tested after close, which flushes the buffer, because a full disk may show up only then.
      if (!file)
        throw fs::filesystem_error("cannot write", path, std::make_error_code(std::errc::io_error));
    }
    // Starts once every file is complete, so a failed write replaces no target.
    for (const auto& [name, bytes] : files) {
      const fs::path target = out / name;
      fs::create_directories(target.parent_path());
      fs::rename(staging / name, target);
    }
  } catch (const fs::filesystem_error& e) {
    AddFault(faults, e.path1().string(), e.code().message());
  }
  fs::remove_all(staging, ec);
}

}  // namespace

Faults CompileContent(const std::string& content_dir, const std::string& out_dir,
                      std::string* summary) {
  Faults faults;
  ContentSet content;
  LoadContentSource(content_dir, content, faults);
  if (!faults.empty()) return faults;
  CheckContentRules(content, std::max(TitleCount(content), 1), faults);
  if (!faults.empty()) return faults;
  const auto files = EncodeContentFiles(content);
  WriteFiles(files, out_dir, faults);
  if (faults.empty() && summary != nullptr) {
    std::size_t monsters = 0;
    for (const auto& level : content.monsters) monsters += level.size();
    *summary = "compiled " + content_dir + " into " + out_dir + ": " +
               Counted(files.size(), "file", "files") + ", " +
               Counted(content.level_names.size(), "level", "levels") + ", " +
               Counted(monsters, "monster", "monsters") + ", " +
               Counted(content.gatekeepers.size(), "gatekeeper", "gatekeepers") + ", " +
               Counted(content.screens.size(), "screen", "screens");
  }
  return faults;
}

}  // namespace morvek::data
