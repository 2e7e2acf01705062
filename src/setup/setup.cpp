#include "setup/setup.h"

#include "door/keys.h"
#include "door/markup.h"
#include "play/exits.h"
#include "setup/config_file.h"
#include "setup/editor.h"
#include "setup/setup_console.h"

namespace morvek {
namespace {

// A line of the program's own on the screen, also handed to the console so that a sysop
// reads it after the screen is gone.
void ReportLine(SetupConsole& con, const Text& line) {
  WriteMarkupLine(con.term, line);
  con.platform.console().Notice(line.view());
}

// Fills in the four data directories from the game's directory and writes the file again.
// False when the directory cannot be found (the reason is on the screen).
bool DeriveDataDirectories(SetupConsole& con, const SetupEnvironment& env, ConfigRecord& config) {
  const GameDirectorySearch search = FindGameDirectory(con.platform.files(), env, "MORVEK.CFG");
  switch (search.outcome) {
    case GameDirectorySearch::Outcome::kNotFound:
      ReportLine(con, "Can not find MORVEK.CFG in the current path!");
      ReportLine(con, "This should never happen ...  Contact programmers!");
      return false;
    case GameDirectorySearch::Outcome::kNoSeparator:
      ReportLine(con, "Invalid Current Path");
      ReportLine(con, "This should never happen ...  Contact programmers!");
      return false;
    case GameDirectorySearch::Outcome::kFound:
      break;
  }
  const Text base = DataDirectoryBase(search.directory);
  config.DatabasePath = base + "DB/";
  config.AnsiPath = base + "ANSI/";
  config.LevelPath = base + "LEVELS/";
  config.MonsterPath = base + "MONSTER/";
  SaveConfigFile(con.platform.files(), config);
  return true;
}

void AskToSave(SetupConsole& con, const ConfigRecord& config) {
  WriteMarkup(con.term, "\vX\v1\vw");
  ClearScreen(con.term);
  WriteMarkup(con.term, "Do you wish to save this config file?  (Y/n) :");
  while (true) {
    std::uint8_t key = UpperKey(ReadSetupKey(con));
    if (key == ascii::kCr) key = 'Y';
    if (key == 'Y') {
      WriteMarkupLine(con.term, "Yes");
      SaveConfigFile(con.platform.files(), config);
      return;
    }
    if (key == 'N') {
      WriteMarkupLine(con.term, "No");
      return;
    }
  }
}

int Edit(SetupConsole& con, const SetupEnvironment& env) {
  Files& files = con.platform.files();
  if (files.Exists("install.not")) {
    ReportLine(con, "Please run INSTALL.BAT before you continue with SETUP.EXE");
    return 0;
  }
  ConfigRecord config;
  if (std::optional<ConfigRecord> loaded = LoadConfigFile(files)) {
    config = *loaded;
  } else {
    config = DefaultConfig();
    SaveConfigFile(files, config);
    if (!DeriveDataDirectories(con, env, config)) return 0;
  }
  DrawEditorScreen(con, config);
  RunEditor(con, config);
  AskToSave(con, config);
  return 0;
}

}  // namespace

int RunSetup(Platform& platform, const SetupEnvironment& env) {
  SetupConsole con(platform);
  try {
    return Edit(con, env);
  } catch (const FileError& error) {
    const std::string report = error.Message();
    WriteRaw(con.term, Text::Bytes(report) + "\r\n");
    platform.console().Notice(report);
    return 1;
  } catch (const ProgramExit& exit) {
    return exit.code;
  }
}

}  // namespace morvek
