/*
 * Loads the game's configuration record at start-up and checks that the log path in it can be
 * used; both checks answer false after a message on the local screen.
 */
#include "session/config.h"

#include <array>
#include <cstdint>

#include "door/helpers.h"
#include "door/markup.h"
#include "platform/files.h"
#include "session/game.h"

namespace morvek {

bool LoadConfig(Game& g) {
  if (!FileExists(g.term, "morvek.cfg")) {
    LocalLine(g.term, "MORVEK.CFG is missing!  Please run SETUP.EXE before starting game.");
    return false;
  }
  std::array<std::uint8_t, ConfigRecord::kSize> bytes{};
  {
    auto file = g.files().OpenRecords("morvek.cfg", ConfigRecord::kSize, Files::Mode::kExisting);
    file->Read(1, bytes);
  }
  g.config = DecodeConfig(bytes);
  return true;
}

bool CheckLogPath(Game& g) {
  const Text& log = g.config.LogFile;
  // An existing log returns here, so the Remove below can delete nothing but the trial file made
  // by this check.
  if (FileExists(g.term, log)) return true;
  if (!g.files().TryCreate(log.view())) {
    LocalLine(g.term, "Invalid logfile path, please run SETUP.EXE to correct");
    return false;
  }
  g.files().Remove(log.view());
  return true;
}

}  // namespace morvek
