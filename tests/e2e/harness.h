// End-to-end harness: a game directory in a temporary folder, and the built `morvek` run in it
// the way a BBS runs a door: the game directory as its working directory, the caller on
// pipes for standard input and output, no controlling terminal, standard error captured.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "db/maze_record.h"
#include "db/player_record.h"
#include "play/config_record.h"

namespace morvek::e2e {

// A fresh game directory with DB/, ANSI/, LEVELS/, MONSTER/ and NODE1/ and MORVEK.CFG
// pointing at them (relative DOS paths). Removed again when the object goes.
class GameDir {
 public:
  GameDir();
  ~GameDir();
  GameDir(const GameDir&) = delete;
  GameDir& operator=(const GameDir&) = delete;

  const std::string& path() const { return path_; }
  // The record written by WriteConfig; the constructor has written it once.
  ConfigRecord config;
  void WriteConfig();

  // Files by path relative to the game directory ("/" separated).
  void Write(const std::string& relative, const std::string& bytes) const;
  std::optional<std::string> Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  void Remove(const std::string& relative) const;

  // A drop file of the given lines, each ended by `eol`, as NODE1/<name>.
  void WriteDropFile(const std::vector<std::string>& lines, const std::string& eol = "\r\n",
                     const std::string& name = "DORINFO1.DEF") const;

 private:
  std::string path_;
};

// LEVELS/castle.dat naming the levels "Level 1" to "Level 10", and MONSTER/LEVEL1.DAT of
// monsters that never hurt ("Harmless Shade", no hit points): an encounter takes one Enter to
// attack and one to leave the fight.
void WriteHarmlessCastle(const GameDir& dir);

// A caller on COM1 at 38400 with 60 minutes.
std::vector<std::string> CallerDropFile(const std::string& first = "JOHN",
                                        const std::string& last = "SMITH");

// Record n (1-based) of the bytes of players.db, or of mazes.db or playmaze.db.
PlayerRecord PlayerAt(const std::string& file, int n);
MazeRecord MazeAt(const std::string& file, int n);

// One thing the caller (or the BBS) does, once the caller's output since the previous step
// contains `wait_for` (at once when it is empty).
struct Step {
  enum class Action { kSend, kCloseInput, kHangUp };
  std::string wait_for;
  Action action = Action::kSend;
  std::string bytes;    // for kSend
  int signal = SIGHUP;  // for kHangUp
};
Step Send(const std::string& wait_for, const std::string& bytes);
Step CloseInput(const std::string& wait_for);
// The BBS signals the program (SIGHUP when the caller drops, SIGTERM to stop the node).
Step HangUp(const std::string& wait_for, int signal = SIGHUP);

// A new caller's way from the title screen to his first level prompt: the character `name`
// of class `class_key` ("w", "t" or "m") made and the news read. What he does at the prompt
// ("What is thy wish, master : ") is the next step.
std::vector<Step> MakeCharacter(const std::string& name, const std::string& class_key = "m");

struct RunResult {
  int exit_code = -1;  // -1 when the program did not exit normally
  int signal = 0;      // the signal that ended it, or 0
  bool timed_out = false;
  bool steps_done = false;  // every step's text appeared and its action ran
  std::string caller;       // everything written to standard output
  std::string errors;       // everything written to standard error
};

// Runs `morvek` with `args` in `dir` and takes `steps` in order. Standard input stays open
// until the program ends unless a step closes it; a run still going at the timeout is killed.
RunResult RunMorvekIn(const GameDir& dir, const std::vector<std::string>& args = {},
                      const std::vector<Step>& steps = {}, int timeout_ms = 20000);
// The same in another directory laid out for a game (a testing::TempGameDir's).
RunResult RunMorvekIn(const std::string& dir, const std::vector<std::string>& args = {},
                      const std::vector<Step>& steps = {}, int timeout_ms = 20000);

// A node that runs while the test does other things (other nodes on the same database):
// `morvek` started in `dir` on pipes, driven a step at a time. The destructor kills a node
// still running.
class LiveNode {
 public:
  explicit LiveNode(const GameDir& dir, const std::vector<std::string>& args = {});
  ~LiveNode();
  LiveNode(const LiveNode&) = delete;
  LiveNode& operator=(const LiveNode&) = delete;

  // Waits until the caller's output since the last text waited for holds `text`; false
  // when it has not come within `timeout_ms` (or the program has ended).
  bool WaitFor(const std::string& text, int timeout_ms = 20000);
  void Send(const std::string& bytes);
  // Waits for the program to end (killing it after `timeout_ms`).
  RunResult Finish(int timeout_ms = 20000);
  const std::string& caller() const { return result_.caller; }
  void Signal(int sig) { kill(pid_, sig); }

 private:
  bool Pump(int wait_ms);
  pid_t pid_ = -1;
  int to_child_ = -1, out_ = -1, err_ = -1;
  bool exited_ = false, out_open_ = true, err_open_ = true;
  int status_ = 0;
  std::size_t search_from_ = 0;
  RunResult result_;
};

struct PtyRunResult : RunResult {
  bool raw_while_running = false;  // the terminal's mode when the first step's text came
  bool restored_after = false;     // the mode after the program ended equals the one before
};

// Runs `morvek` (no arguments) the way BBS packages start a native door: on a
// pseudo-terminal that is its controlling terminal and its standard input, output and
// error, with TERM set. kSend steps type, a kCloseInput step closes the pty's master side
// (the BBS hangs up), a kHangUp step signals the program; `errors` stays empty (all output
// is in `caller`). With `args` ("/L") it is the sysop's own run in a terminal window.
PtyRunResult RunMorvekOnPty(const GameDir& dir, const std::vector<Step>& steps,
                            int timeout_ms = 20000, const std::vector<std::string>& args = {});

}  // namespace morvek::e2e
