// RunMorvek: the program `morvek` from start-up to its exit code.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/players.h"
#include "door/clock.h"
#include "door/port.h"
#include "door/helpers.h"
#include "door/markup.h"
#include "platform/door_settings.h"
#include "platform/files.h"
#include "play/exits.h"
#include "session/accounts.h"
#include "session/config.h"
#include "session/dropfile.h"
#include "session/game.h"
#include "session/linked_caller.h"
#include "session/log.h"
#include "session/mainmenu.h"
#include "session/reset.h"
#include "session/title.h"

namespace morvek {
namespace {

bool IsResetArgument(const std::vector<std::string>& args) {
  if (args.empty()) return false;
  return UpperText(Text::Bytes(args[0])) == Text("RESET");
}

// Takes the host's options out of the arguments, leaving those of the game itself:
// `--login FILE` (callers log in with the accounts of FILE), `--door-settings FILE` (the
// door host's settings), `--bbses FILE` (the BBSes whose callers link over rlogin), and for
// those links `--link TAG` (the listener serves that BBS only) and `--trust-local-links`.
// False after a message when one is incomplete.
bool TakeHostOptions(Game& g) {
  struct Option {
    const char* name;
    std::string* value;
    const char* needs;
  };
  const Option options[] = {
      {"--login", &g.accounts_path, "--login needs the account file"},
      {"--door-settings", &g.door_settings_path, "--door-settings needs the settings file"},
      {"--bbses", &g.bbses_path, "--bbses needs the file of BBSes"},
      {"--link", &g.link_tag, "--link needs the tag of a BBS"}};
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < g.args.size(); ++i) {
    if (g.args[i] == "--trust-local-links") {
      g.trust_local_links = true;
      continue;
    }
    const Option* option = nullptr;
    for (const Option& o : options) {
      if (g.args[i] == o.name) option = &o;
    }
    if (option == nullptr) {
      rest.push_back(g.args[i]);
      continue;
    }
    if (i + 1 == g.args.size() || g.args[i + 1].empty()) {
      LocalLine(g.term, Text::Bytes(option->needs));
      return false;
    }
    *option->value = g.args[++i];
  }
  g.args = rest;
  return true;
}

// Start-up in its fixed order; every orderly end returns here with the exit code 0, and so
// does the end of a call (RunCall).
void Run(Game& g) {
  InitDoorDefaults(g.term);
  g.random.Seed(g.platform.RandomSeed());

  if (!TakeHostOptions(g)) return;
  if (!LoadConfig(g) || !CheckLogPath(g)) return;

  if (IsResetArgument(g.args)) {
    g.term.login.MinutesAllowed = 90;
    RunResetMode(g);
    return;
  }

  if (!FileExists(g.term, g.config.DatabasePath.text() + "mazes.db")) {
    LocalLine(g.term, "Castle of Morvek databases have not be setup, please reset Castle of Morvek");
    LocalLine(g.term, "");
    LocalLine(g.term, "  ie. MORVEK.EXE RESET");
    return;
  }

  CommSettings comm;
  if (!LogIn(g, comm)) return;

  SetSessionInfo(g.term, comm, Text(), Text());
  OpenPort(g.term);
  SetLineSpeed(g.term);
  if (g.term.door.port_missing && g.term.door.comm.RemoteMode) {
    LocalLine(g.term, "Fossil Driver must be available for this port!");
    LocalLine(g.term, "Or run the game in local mode ie MORVEK /L");
    return;
  }

  if (!g.door_settings_path.empty()) {
    g.door_settings = ReadDoorSettings(g.files(), g.door_settings_path);
  }
  if (g.platform.RloginCaller()) {
    if (!g.accounts_path.empty()) {
      LocalLine(g.term, "A caller linked over rlogin does not log in: give --login or --rlogin.");
      return;
    }
    if (!LinkedCallerLogIn(g)) return;
  } else if (!g.link_tag.empty() || g.trust_local_links) {
    LocalLine(g.term, "--link and --trust-local-links are for callers linked over rlogin.");
    return;
  } else if (!g.accounts_path.empty() && !CallerLogIn(g, g.accounts_path)) {
    return;
  }
  RunSession(g);
}

void ReportFileError(Game& g, const FileError& e) {
  std::string report =
      "Fatal file error " + std::to_string(e.error_number) + ": " + e.operation + " " + e.path;
  // LocalLine cuts at 255 bytes; a long path loses its tail, not the error number.
  LocalLine(g.term, Text::Bytes(report));
  // The caller's line closes next: he is told why, in plain ASCII that any terminal shows,
  // straight to the port (the door layer's clock checks may not run any more).
  CommPort* port = g.term.port.get();
  if (port == nullptr || !g.term.door.comm.RemoteMode || !port->CarrierPresent()) return;
  for (char c : std::string_view("\r\nThe game has stopped on an error of its files. "
                                 "Please tell the sysop.\r\n")) {
    port->SendByte(static_cast<std::uint8_t>(c));
  }
}

}  // namespace

void RunSession(Game& g) {
  BuildStatusBar(g.term);
  InitPlayerRecord(g, g.caller.CurrentPlayer);
  g.caller.SetUp();
  TitleScreen(g);
  MainMenu(g);
  ClosePort(g.term);
}

std::optional<LineEnd> RunCall(Game& g, const std::function<void()>& part) {
  try {
    part();
  } catch (const LineEnded& ended) {
    if (ended.end == LineEnd::kTimeOut) {
      EndOnTimeout(g, g.term.login.UserName);
    } else {
      EndOnCarrierLoss(g, g.term.login.UserName);
    }
    return ended.end;
  }
  return std::nullopt;
}

int RunMorvek(const std::vector<std::string>& args, Platform& platform) {
  Game g(platform);
  g.args = args;
  int code = 0;
  try {
    RunCall(g, [&g] { Run(g); });
  } catch (const ProgramExit& exit) {
    code = exit.code;
  } catch (const FileError& error) {
    ReportFileError(g, error);
    code = 1;
  }
  if (g.term.port) g.term.port->Flush();
  return code;
}

}  // namespace morvek
