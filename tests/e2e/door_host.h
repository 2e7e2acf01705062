// The door host's harness: a game directory laid out by morvek-install from this build tree,
// and morvek-door started in it as a BBS starts a door (the caller on pipes, no terminal) or
// as a network listener does (a loopback connection), with the caller's side of the talk.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "play/config_record.h"
#include "support/game_fixture.h"

namespace morvek::e2e {

using SteadyClock = std::chrono::steady_clock;

// scripts/ of the source tree, and this build tree (what morvek-install --from takes).
extern const std::filesystem::path kScripts;
extern const std::filesystem::path kBuild;

std::string ReadAll(const std::filesystem::path& file);
// Writes `bytes` as the whole of `file`, making its directories.
void WriteAll(const std::filesystem::path& file, const std::string& bytes);
// `word` as one word for /bin/sh.
std::string Quote(const std::string& word);
// Runs `command` through the shell; true when it exits 0.
bool Shell(const std::string& command);
// Whether `program` is on the PATH.
bool HaveCommand(const std::string& program);

struct ScriptResult {
  int exit_code = -1;
  std::string output;  // standard output and standard error together
};

// Runs a script of scripts/ with `args` in `work_dir`, its input from /dev/null.
ScriptResult RunScript(const std::string& script, const std::vector<std::string>& args,
                       const std::filesystem::path& work_dir);
// morvek-install --from this build tree with `args`, laying out `game`.
ScriptResult Install(const std::filesystem::path& game, std::vector<std::string> args = {});

// The morvek.cfg of `dir`; a file that is not one record fails the test.
ConfigRecord ConfigIn(const std::filesystem::path& dir);
void WriteConfigIn(const std::filesystem::path& dir, const ConfigRecord& config);

// One exchange with the game: wait until the caller has been sent `wait_for` (after what
// the earlier steps saw), then type `keys`.
struct CallerStep {
  std::string wait_for;
  std::string keys;
};

template <typename... Parts>
std::vector<CallerStep> Steps(const std::vector<CallerStep>& first, const Parts&... rest) {
  std::vector<CallerStep> all = first;
  (all.insert(all.end(), rest.begin(), rest.end()), ...);
  return all;
}

// The way into the main menu past the title screen, and out again.
extern const std::vector<CallerStep> kToMenuAndOut;
// A caller who makes a character and hangs up at the first prompt of the castle.
std::vector<CallerStep> MakeCharacterAndHangUp(const std::string& name);
// A new caller's log-in: his name, and his password twice.
std::vector<CallerStep> NewAccount(const std::string& name, const std::string& password);
// A caller who logs in again and plays his character, whose hang-up on the store square
// earned him the penalty's mail: he reads it.
std::vector<CallerStep> BackToThePenaltyMail(const std::string& name, const std::string& password);

// A DORINFO1.DEF of a caller on COM1 at 38400.
std::string Dorinfo(const std::string& first, const std::string& last);

// Plays `steps` over a caller's channel (`to_game`, `from_game`); after the last step the
// caller hangs up, and everything the game still sends is read until it closes the channel
// or `timeout` passes. Returns whether every step was seen; `seen` gets every byte sent.
// A caller whose line is a program (an ssh client) hangs up by ending it: `hang_up_signal`
// goes to `program` when the steps are done.
bool Converse(int& to_game, int from_game, const std::vector<CallerStep>& steps, std::string& seen,
              std::chrono::seconds timeout = std::chrono::seconds(20), pid_t program = 0,
              int hang_up_signal = 0);

// Waits for process `pid` to end, killing it after `limit`; false when it had to be killed.
bool EndsWithin(pid_t pid, std::chrono::seconds limit, int* status = nullptr);

// Waits until no game holds node directory `node` of `game` (its door lock is free again, as
// it is once the game that a hang-up ends has saved and exited); false after `limit`.
bool NodeFreeWithin(const std::filesystem::path& game, const char* node,
                    std::chrono::seconds limit);

// Waits until `file` holds `text` (a game writes its log line as its call ends); false after
// 20 seconds.
bool FileGets(const std::filesystem::path& file, const std::string& text);

struct Call {
  int exit_code = -1;
  bool steps_done = false;
  std::string seen;
  std::string errors;
};

// Starts `argv` in `dir` as a BBS starts a door: a session of its own without a controlling
// terminal, the caller on standard input and output. Plays `steps`, hangs up and waits for
// the program.
Call CallDoor(const std::filesystem::path& dir, const std::vector<std::string>& argv,
              const std::vector<CallerStep>& steps, int hang_up_signal = 0);

// A port on the loopback interface that is free now.
sockaddr_in FreeLoopbackPort();
// A connection to `address`, tried again for a few seconds while nothing listens there yet
// (a listener just started); -1 when none could be made.
int ConnectSoon(const sockaddr_in& address);

// socat on the loopback interface, started for one connection with `door_args` for
// morvek-door, and the caller's socket connected to it (-1 when it never listened).
struct SocatCall {
  pid_t socat = -1;
  int caller = -1;
};
SocatCall StartSocat(const std::filesystem::path& game, const std::string& door_args);

// A fresh folder for the test; the game goes in castle/ of it.
class InstallTest : public ::testing::Test {
 protected:
  std::filesystem::path Game() const { return dir_.path() / "castle"; }
  testing::TempGameDir dir_;
};

// A game of two nodes laid out by morvek-install, and its door starter.
class DoorTest : public InstallTest {
 protected:
  void SetUp() override;

  // morvek-door with `args` and a caller who hangs up at once.
  Call Start(const std::vector<std::string>& args);

  // Puts a stand-in for the game in place that only notes the directory it was started in,
  // for tests of what the starter does before the game runs.
  void UseStandInGame();
  // The directories the stand-in was started in, one a line.
  std::string StartedIn() const { return ReadAll(Game() / "started-in"); }
};

}  // namespace morvek::e2e
