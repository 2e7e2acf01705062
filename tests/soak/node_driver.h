// Many BBS nodes at once: the built `morvek` started once per node in a game directory laid
// out by morvek-install, each with a scripted caller on pipes (no terminal), all driven from
// one thread. Used by the soak and crash tests and by the many-node benchmark.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace morvek::soak {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// A game directory made by scripts/morvek-install from a build tree, with node1/ ... nodeN/
// sharing one database; removed with the object unless `keep` is set.
class Installation {
 public:
  Installation(const fs::path& source_dir, const fs::path& build_dir, int nodes);
  ~Installation();
  Installation(const Installation&) = delete;
  Installation& operator=(const Installation&) = delete;

  const fs::path& dir() const { return dir_; }
  fs::path NodeDir(int node) const { return dir_ / ("node" + std::to_string(node)); }
  // DORINFO1.DEF for a caller named `first` `last` in the node's run directory.
  void WriteDropFile(int node, const std::string& first, const std::string& last) const;
  bool keep = false;

 private:
  fs::path dir_;
};

// How a call ends when its keys run out, or at a random moment.
enum class HangUp {
  kNone,         // the caller types on until the program ends by itself (or times out)
  kCloseInput,   // the line goes quiet: end of file on standard input
  kSignal,       // the BBS sends SIGHUP
  kCloseOutput,  // the caller's side of the output goes away while the game writes
  kKill,         // SIGKILL, as a BBS does when a door does not go
};

// A caller: answers the prompts it knows, otherwise types keys.
struct CallerPlan {
  std::string first = "CALLER";
  std::string last = "ONE";
  std::vector<std::string> args;  // the program's arguments (the caller's connection flags)
  std::string character;  // the name to give when asked for a new character
  char character_class = 'W';
  // The main menu is answered with P (into the castle) or, when false, with Q.
  bool enter_castle = true;
  // When set, the first character name is held back until every node with this set has
  // been asked for one (or has ended): each has looked for his character and found none
  // before any of them writes one, so that their creations overlap for sure.
  bool meet_at_name = false;
  // The keys typed once the prompts are answered; one key is sent when the answer to the
  // previous one has come (output and then `quiet_ms` of silence), or after `max_wait_ms`
  // without any (a key that the screen ignores).
  std::string keys;
  // After this many keys of `keys` (or all of them), the call ends this way.
  std::size_t hang_up_after = SIZE_MAX;
  HangUp hang_up = HangUp::kCloseInput;
  int hang_up_delay_us = 0;  // how long after the last key the hang-up comes
  int quiet_ms = 15;
  int max_wait_ms = 60;
  int timeout_ms = 60000;  // a call still running then is killed and counted as hung
  // When above 0, the program runs under ptrace and gets SIGKILL on entering its
  // `kill_at_write`-th call that changes a file (a write or pwrite other than to the caller
  // or standard error, a rename, truncate, unlink or fsync): a node killed at that moment of
  // a save. Linux on x86-64 only (see KillAtWriteSupported).
  int kill_at_write = 0;
  // The program's standard input and output are the slave of a pseudo-terminal, its
  // controlling terminal, as a BBS that runs doors on ptys hands them over; the caller is
  // on the master. Standard error stays a pipe.
  bool on_pty = false;
  // Each exchange's processor time (Exchange::cpu_seconds) is read from /proc.
  bool measure_cpu = false;
};

bool KillAtWriteSupported();

// What the caller sent and what came back for it, up to his next key.
struct Exchange {
  std::string sent;              // empty for what the program wrote before the first key
  double ms = -1;                // from sending to the last byte of the answer; -1 without one
  int writes = -1;               // write calls to the caller, counted under kill_at_write (else -1)
  int syscalls = -1;             // system calls of any kind, counted under kill_at_write (else -1)
  std::map<long, int> syscalls_by_number;  // the same, by system call number
  double cpu_seconds = -1;       // the program's processor time, with measure_cpu (else -1)
  std::size_t from = 0, to = 0;  // the answer: NodeResult::caller.substr(from, to - from)
};

struct NodeResult {
  int node = 0;
  pid_t pid = 0;
  int exit_code = -1;  // -1 when it did not exit normally
  int signal = 0;      // the signal that ended it
  bool hung = false;   // still running at the timeout
  double cpu_seconds = 0;
  long peak_rss_kb = 0;
  double first_byte_ms = -1;  // from the start to the first byte the caller saw
  std::size_t keys_sent = 0;
  int file_writes = 0;  // calls that change a file, counted under kill_at_write
  // For every key that was answered: milliseconds from sending it to the last byte of the
  // answer.
  std::vector<double> answer_ms;
  std::vector<Exchange> exchanges;  // every key and answer, from the start
  // CPU seconds between the moment the keys ran out and the hang-up that followed
  // `hang_up_delay_us` later: what an idle caller costs.
  double idle_cpu_seconds = -1;
  // How often the program woke up in the same stretch: its voluntary context switches (each
  // time it blocked and then woke), from /proc/<pid>/status; -1 when not measured.
  long idle_wakeups = -1;
  std::string caller;  // everything the caller saw
  std::string errors;  // standard error
};

// Runs one call per plan at once, node i + 1 for plan i, in `install`'s node directories;
// returns when every call has ended.
std::vector<NodeResult> RunNodes(const Installation& install, const std::vector<CallerPlan>& plans,
                                 const fs::path& morvek);

// A random key stream that a caller could type anywhere in the game: mostly steps and
// Enter, with the square actions, the store's and the menus' letters, answers and quits.
std::string RandomKeys(std::mt19937& random, std::size_t count, bool with_quits);

}  // namespace morvek::soak
