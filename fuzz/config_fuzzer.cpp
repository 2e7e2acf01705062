// The configuration readers: the input is MORVEK.CFG; the configuration editor reads it, then
// the known caller tours the castle with it. Inputs whose directories or log file lead out of the
// game directory (an absolute path, a drive, "..") are passed over, so that a run never writes
// elsewhere on the machine.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "fuzz_world.h"
#include "platform/files.h"
#include "play/config_record.h"
#include "setup/config_file.h"

namespace {

bool StaysInside(const morvek::Text& path) {
  const std::string_view p = path.view();
  return p.find("..") == std::string_view::npos && p.find(':') == std::string_view::npos &&
         (p.empty() || (p.front() != '\\' && p.front() != '/'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvek;
  if (size >= ConfigRecord::kSize) {
    const ConfigRecord c =
        DecodeConfig(std::span<const std::uint8_t, ConfigRecord::kSize>(data, ConfigRecord::kSize));
    for (const Text& path : {c.DropfilePath.text(), c.LogFile.text(), c.DatabasePath.text(),
                             c.AnsiPath.text(), c.LevelPath.text(), c.MonsterPath.text()}) {
      if (!StaysInside(path)) return 0;
    }
  }
  fuzz::RestoreWorld();
  fuzz::WriteWorldFile("MORVEK.CFG", std::string_view(reinterpret_cast<const char*>(data), size));
  // The editor's reader first, then the game's.
  {
    testing::FakePlatform platform;
    try {
      LoadConfigFile(platform.files());
    } catch (const FileError&) {
    }
  }
  fuzz::RunCaller(fuzz::CastleTour(), fuzz::kKnownCaller);
  return 0;
}
