// setup: the configuration editor. Takes no arguments; edits MORVEK.CFG in the current
// directory on the terminal, or reads its keys from a standard input that is not one.
#include "setup/setup.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/real_platform.h"

int main() {
  morvek::SetupEnvironment env;
  if (const char* path = std::getenv("PATH")) env.search_path = path;
  std::error_code error;
  env.current_directory = std::filesystem::current_path(error).string();

  morvek::RealPlatform platform(morvek::RealPlatformOptions{});
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && !platform.console().Attached()) {
    // The platform has said why the terminal cannot show the screen.
    platform.console().Notice("setup needs a terminal of at least 80 x 25 to show its screen.");
    return 1;
  }
  return morvek::RunSetup(platform, env);
}
