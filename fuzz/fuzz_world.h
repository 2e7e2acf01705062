// The game directory that the fuzz targets play in: the default content, a configuration, the
// databases of a fresh reset and one character, restored before every run so that each input
// starts from the same files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "play/exits.h"
#include "session/game.h"
#include "support/fake_platform.h"

namespace morvek::fuzz {

// The caller who has a character in the prepared world, and one who has none.
inline constexpr const char* kKnownCaller = "JOHN SMITH";
inline constexpr const char* kNewCaller = "ANNA NEWCOMER";

// A fake platform whose caller types the next key of a script only when the game waits for
// input with nothing waiting, so no key is lost to a screen the caller could not have seen.
// When the script is used up the caller hangs up. The first key arrives during the title's
// pause, which reads no keys, and the title screen swallows it. With `sysop` set the keys are
// typed on the local keyboard instead, and nobody hangs up: the session ends by its
// inactivity limit.
class PacedPlatform : public testing::FakePlatform {
 public:
  explicit PacedPlatform(std::string_view keys, bool sysop = false) : keys_(keys), sysop_(sysop) {}
  void Idle(const std::optional<LocalTime>& until, CommPort* port) override;
  bool keys_left() const { return next_ < keys_.size(); }

 private:
  std::string keys_;
  bool sysop_;
  std::size_t next_ = 0;
};

// Makes the world once (the first call) and makes it the current directory.
void PrepareWorld();
// Puts every file of the world back as PrepareWorld left it and removes files the game made.
void RestoreWorld();

// Writes a file of the world (path relative to the game directory, "/" separated).
void WriteWorldFile(std::string_view relative, std::string_view bytes);
// The bytes of a file of the world as prepared (before any run), or "" if there is none.
std::string PreparedFile(std::string_view relative);

// A drop file for a remote caller on COM2 at 2400 bps with 60 minutes.
std::string DropFileFor(const std::string& user_name);

// Runs `morvek` (with `args`) on a PacedPlatform typing `keys`, after writing the drop file
// for `user_name`. Returns the exit code. A wait of two fake hours without input, or any
// complaint of the fakes, ends the process with abort() so the fuzzer reports it.
int RunCaller(std::string_view keys, const std::string& user_name,
              const std::vector<std::string>& args = {});
// The sysop plays a local session ("/L") as `user_name`, typing `keys`.
void RunSysop(std::string_view keys, const std::string& user_name);

// The same with the drop file as it stands. A local session (a drop file naming COM0) reads
// no keys and ends by its inactivity limit.
int RunDoor(std::string_view keys, const std::vector<std::string>& args = {});

// Runs `body` on a game made as a test's RemoteGameTest makes it (the world's configuration,
// the caller `user_name` on COM2, the port open) on a PacedPlatform typing `keys`. The ends
// of the program (ProgramExit, FileError) are the normal ends of a run, and so is the end
// of the line (the keys have run out), which ends the call as the session's top does.
void RunInGame(std::string_view keys, const std::string& user_name,
               const std::function<void(Game&)>& body);

// The known caller, standing on a vending machine of his level, uses it: he looks at the
// stock, buys, asks for the information and leaves. Before that the kinds of the machines
// that vending.db names on levels 1-10 are looked up with their stock.
void VisitVendingMachine();

// The relative paths of the prepared files under any of the given folders ("levels/").
std::vector<std::string> PreparedFilesUnder(const std::vector<std::string>& folders);

// Aborts when the fakes have recorded a failure (a read with nothing waiting).
void CheckFakes();

// Keys that walk the known caller through the castle: the title, the menu, the level loop
// (steps, redraw, items, mail, the others menu, the square actions), quitting and the
// closing screen.
std::string CastleTour();

}  // namespace morvek::fuzz
