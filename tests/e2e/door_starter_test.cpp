// morvek-door on pipes, as a BBS or a host without one starts it: the BBS's drop files it turns
// into the game's, the node it picks and holds, the callers who log in, the character set it
// chooses for an SSH caller, and a host set up wrongly.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/door_host.h"
#include "platform/password.h"

namespace morvek::e2e {
namespace {

namespace fs = std::filesystem;

TEST_F(DoorTest, BbsDropFilesBecomeTheGamesDropFile) {
  UseStandInGame();
  struct Case {
    const char* name;
    std::string bytes;
    std::string dorinfo;
  };
  const std::vector<Case> cases = {
      {"DOOR32.SYS",
       "2\r\n5\r\n115200\r\nHarbour Lights\r\n7\r\nJohn Smith\r\nThe Wizard\r\n"
       "110\r\n45\r\n1\r\n2\r\n",
       "Harbour Lights\r\nSysop\r\n\r\nCOM1\r\n115200 BAUD,N,8,1\r\n0\r\nThe\r\nWizard\r\n\r\n"
       "1\r\n110\r\n45\r\n"},
      // LF line ends, no alias: the real name; a local port is still the caller's.
      {"door32.sys", "0\n0\n0\nHarbour Lights\n7\nJohn Smith\n\n20\n30\n0\n1\n",
       "Harbour Lights\r\nSysop\r\n\r\nCOM1\r\n0 BAUD,N,8,1\r\n0\r\nJohn\r\nSmith\r\n\r\n0\r\n"
       "20\r\n30\r\n"},
      {"DOOR.SYS",
       "COM2:\r\n19200\r\n8\r\n1\r\n19200\r\nY\r\nY\r\nY\r\nY\r\nJohn Smith\r\nTown\r\n"
       "555\r\n555\r\nPW\r\n100\r\n3\r\n01/01/96\r\n2700\r\n45\r\nGR\r\n25\r\nN\r\n1\r\n1\r\n"
       "01/01/99\r\n7\r\nZ\r\n0\r\n0\r\n0\r\n999\r\n01/01/70\r\nX:\\\r\nX:\\\r\nSam Sysop\r\n"
       "Merlin\r\n",
       "the BBS\r\nSam\r\nSysop\r\nCOM2\r\n19200 BAUD,N,8,1\r\n0\r\nMerlin\r\n\r\nTown\r\n1\r\n"
       "100\r\n45\r\n"},
      // Only the number at the start of a line counts: the speed is 9600, not the digits
      // of the whole line; a time beyond the game's 16 bits is cut to 65535.
      {"DORINFO3.DEF",
       "Harbour\r\nSam\r\nSysop\r\nCOM0\r\n9600 BAUD,N,8,1\r\n0\r\nJOHN\r\n\r\n"
       "Town\r\n1\r\n 100 \r\n99999\r\n",
       "Harbour\r\nSam\r\nSysop\r\nCOM1\r\n9600 BAUD,N,8,1\r\n0\r\nJOHN\r\n\r\nTown\r\n1\r\n"
       "100\r\n65535\r\n"},
  };
  for (const Case& c : cases) {
    const fs::path drop = dir_.path() / "bbs" / c.name;
    WriteAll(drop, c.bytes);
    // The BBS's name for the file is found whatever its case.
    const fs::path named =
        dir_.path() / "bbs" / (c.name == std::string("door32.sys") ? "DOOR32.SYS" : c.name);
    const Call call = Start({"--node", "2", "--dropfile", named.string()});
    EXPECT_EQ(call.exit_code, 0) << c.name << call.errors;
    EXPECT_EQ(ReadAll(Game() / "node2/run/DORINFO1.DEF"), c.dorinfo) << c.name;
    fs::remove(drop);
  }
  const std::string node2 = fs::canonical(Game() / "node2").string() + "\n";
  EXPECT_EQ(StartedIn(), node2 + node2 + node2 + node2);
}

TEST_F(DoorTest, ACallerReachesTheMenuThroughTheDropFile) {
  WriteAll(dir_.path() / "DOOR32.SYS",
           "2\r\n5\r\n38400\r\nHarbour Lights\r\n7\r\nJohn Smith\r\nWizard\r\n100\r\n45\r\n"
           "1\r\n1\r\n");
  const Call call =
      CallDoor(dir_.path(),
               {(Game() / "morvek-door").string(), "--node", "1", "--dropfile",
                (dir_.path() / "DOOR32.SYS").string()},
               {{"ENTER", "\r"}, {"Compiled Janurary 29, 1996", "q"}, {"Harbour Lights", "\r"}});
  EXPECT_TRUE(call.steps_done) << call.errors;
  EXPECT_EQ(call.exit_code, 0) << call.errors;
}

// A node holds one caller: by the lock in its run directory, or by the one beside its
// configuration that a caller who started before an upgrade to run directories holds.
TEST_F(DoorTest, ANodeServesOneCallerAtATime) {
  UseStandInGame();
  for (const char* held_lock : {"node1/run/.morvek-door.lock", "node1/.morvek-door.lock"}) {
    SCOPED_TRACE(held_lock);
    const fs::path lock = Game() / held_lock;
    const int held = open(lock.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    const Call busy = Start({"--node", "1", "--user", "Guest"});
    EXPECT_EQ(busy.exit_code, 1);
    EXPECT_NE(busy.errors.find("Node 1 is in use"), std::string::npos) << busy.errors;
    EXPECT_NE(busy.seen.find("Node 1 is in use"), std::string::npos) << "the caller is told";
    EXPECT_FALSE(fs::exists(Game() / "node1/run/DORINFO1.DEF"));

    const Call any = Start({"--any-node", "--user", "Guest"});
    EXPECT_EQ(any.exit_code, 0) << any.errors;
    EXPECT_FALSE(fs::exists(Game() / "node1/run/DORINFO1.DEF"));
    EXPECT_NE(ReadAll(Game() / "node2/run/DORINFO1.DEF").find("\r\nGuest\r\n"), std::string::npos);
    EXPECT_EQ(StartedIn(), fs::canonical(Game() / "node2").string() + "\n");
    close(held);
    fs::remove(Game() / "started-in");
    fs::remove(Game() / "node2/run/DORINFO1.DEF");
  }
}

TEST_F(DoorTest, AMissingDropFileStartsNoGame) {
  WriteAll(Game() / "node1/run/DORINFO1.DEF", Dorinfo("EARLIER", "CALLER"));
  for (const char* name : {"DOOR32.SYS", "CALLINFO.BBS"}) {
    const Call call = Start({"--node", "1", "--dropfile", (dir_.path() / name).string()});
    EXPECT_EQ(call.exit_code, 1) << name;
    EXPECT_EQ(call.seen, "") << name;
    EXPECT_EQ(ReadAll(Game() / "node1/run/DORINFO1.DEF"), Dorinfo("EARLIER", "CALLER")) << name;
  }
  EXPECT_FALSE(fs::exists(Game() / "DB/MORVEK.LOG"));
}

// Callers of a host without a BBS log in to the game: each one's name is his own
// character's, also when two of them play at once.
TEST_F(DoorTest, LoggedInCallersPlayTheirOwnCharacters) {
  const std::vector<std::string> door = {(Game() / "morvek-door").string(), "--login",
                                         "--any-node"};
  Call first;
  std::thread node1([&] {
    first = CallDoor(dir_.path(), door,
                     Steps(NewAccount("Robin Hood", "sherwood"), MakeCharacterAndHangUp("robin")));
  });
  const Call second =
      CallDoor(dir_.path(), door,
               Steps(NewAccount("Maid Marian", "greenwood"), MakeCharacterAndHangUp("marian")));
  node1.join();
  for (const Call* call : {&std::as_const(first), &second}) {
    EXPECT_TRUE(call->steps_done) << call->errors << call->seen;
    EXPECT_EQ(call->exit_code, 0) << call->errors;
    // The password is never echoed.
    EXPECT_EQ(call->seen.find("sherwood"), std::string::npos);
    EXPECT_EQ(call->seen.find("greenwood"), std::string::npos);
  }
  const std::string accounts = ReadAll(Game() / "accounts");
  EXPECT_NE(accounts.find("Robin Hood\t$y$"), std::string::npos) << accounts;
  EXPECT_NE(accounts.find("Maid Marian\t$y$"), std::string::npos) << accounts;
  EXPECT_EQ(accounts.find("sherwood"), std::string::npos) << accounts;
  EXPECT_EQ(accounts.find("greenwood"), std::string::npos) << accounts;

  const std::string players = ReadAll(Game() / "DB/players.db");
  EXPECT_NE(players.find("\x0aRobin Hood"), std::string::npos);
  EXPECT_NE(players.find("\x0bMaid Marian"), std::string::npos);
  const std::string log = ReadAll(Game() / "DB/MORVEK.LOG");
  EXPECT_NE(log.find("Robin Hood dropped carrier"), std::string::npos) << log;
  EXPECT_NE(log.find("Maid Marian dropped carrier"), std::string::npos) << log;
  std::string drops =
      ReadAll(Game() / "node1/run/DORINFO1.DEF") + ReadAll(Game() / "node2/run/DORINFO1.DEF");
  EXPECT_NE(drops.find("\r\nRobin\r\nHood\r\n"), std::string::npos) << drops;
  EXPECT_NE(drops.find("\r\nMaid\r\nMarian\r\n"), std::string::npos) << drops;

  // Back again with the right password: the character is his, and so is the mail that his
  // hang-up on the store square earned.
  const Call again = CallDoor(dir_.path(), door, BackToThePenaltyMail("robin hood", "sherwood"));
  EXPECT_TRUE(again.steps_done) << again.errors << again.seen;
  EXPECT_EQ(again.seen.find("Character Name"), std::string::npos);
}

// An SSH caller without a BBS gets UTF-8 when his locale (LC_ALL, else LC_CTYPE, else LANG,
// as sshd passes them on) names it, unless a flag says which; a BBS's door, or one behind
// another listener, never guesses from the environment.
TEST_F(DoorTest, AnSshCallersLocaleChoosesUtf8) {
  WriteAll(Game() / "morvek", "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"$(dirname \"$0\")/args\"\n");
  fs::permissions(Game() / "morvek", fs::perms::owner_all);
  WriteAll(
      dir_.path() / "DOOR32.SYS",
      "2\r\n5\r\n38400\r\nHarbour Lights\r\n7\r\nJohn Smith\r\nWizard\r\n100\r\n45\r\n1\r\n1\r\n");
  const std::string ssh = "SSH_CONNECTION=198.51.100.7 51234 192.0.2.1 22";
  const std::vector<std::string> login = {"--login"};
  const std::vector<std::string> bbs = {"--dropfile", (dir_.path() / "DOOR32.SYS").string()};
  const struct {
    std::vector<std::string> flags;
    std::vector<std::string> environment;
    bool utf8;
  } cases[] = {
      {login, {ssh, "LC_ALL=en_US.UTF-8"}, true},
      {login, {ssh, "LC_CTYPE=C.UTF-8"}, true},
      {login, {ssh, "LANG=de_DE.utf8"}, true},
      {login, {ssh, "LC_ALL=C", "LC_CTYPE=C.UTF-8", "LANG=en_US.UTF-8"}, false},
      {login, {ssh, "LC_CTYPE=POSIX", "LANG=en_US.UTF-8"}, false},
      {login, {ssh, "LANG=en_GB.ISO-8859-1"}, false},
      {login, {ssh}, false},
      {{"--user", "Robin"}, {ssh, "LANG=en_US.UTF-8"}, true},
      {{"--login", "--cp437"}, {ssh, "LANG=en_US.UTF-8"}, false},
      {{"--login", "--utf8"}, {ssh, "LANG=C"}, true},
      {login, {"LANG=en_US.UTF-8"}, false},  // a socket or socat: the host's own locale
      {bbs, {ssh, "LANG=en_US.UTF-8"}, false},
      {bbs, {"LC_ALL=en_US.UTF-8"}, false},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& e : c.environment) trace += e + " ";
    for (const std::string& f : c.flags) trace += f + " ";
    SCOPED_TRACE(trace);
    for (const char* name : {"SSH_CONNECTION", "LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(name);
    for (const std::string& e : c.environment) {
      const std::size_t equals = e.find('=');
      setenv(e.substr(0, equals).c_str(), e.substr(equals + 1).c_str(), 1);
    }
    fs::remove(Game() / "args");
    std::vector<std::string> args = {"--any-node"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const Call call = Start(args);
    const std::string given = ReadAll(Game() / "args");
    EXPECT_EQ(call.exit_code, 0) << call.errors;
    EXPECT_EQ(given.find("--utf8\n") != std::string::npos, c.utf8) << given;
    EXPECT_NE(given.find("--door-settings\n" + Game().string() + "/door.toml\n"), std::string::npos)
        << given;
  }
  for (const char* name : {"SSH_CONNECTION", "LC_ALL", "LC_CTYPE", "LANG"}) unsetenv(name);
  const Call both = Start({"--login", "--utf8", "--cp437"});
  EXPECT_EQ(both.exit_code, 1);
  EXPECT_NE(both.errors.find("give --utf8 or --cp437, not both"), std::string::npos) << both.errors;
}

// A door server's flags that contradict each other, or another kind of caller's, stop the
// starter with a message that names them, before a node is taken or the game starts.
TEST_F(DoorTest, ConflictingRloginFlagsAreRefused) {
  UseStandInGame();
  const std::string dropfile = (dir_.path() / "DOOR32.SYS").string();
  WriteAll(dropfile, "2\r\n5\r\n38400\r\nHarbour Lights\r\n7\r\nJohn Smith\r\nWizard\r\n"
                     "100\r\n45\r\n1\r\n1\r\n");
  const std::string not_from_bbs =
      "--rlogin callers come from their BBS: give no --login, --dropfile or --user with it";
  const struct {
    std::vector<std::string> flags;
    std::string message;
  } cases[] = {
      {{"--rlogin", "--login"}, not_from_bbs},
      {{"--login", "--rlogin"}, not_from_bbs},
      {{"--rlogin", "--dropfile", dropfile}, not_from_bbs},
      {{"--rlogin", "--user", "Robin"}, not_from_bbs},
      {{"--rlogin", "--telnet"}, "--rlogin is a protocol of its own: give no --telnet with it"},
      {{"--telnet", "--rlogin"}, "--rlogin is a protocol of its own: give no --telnet with it"},
      {{"--rlogin", "--proxy"}, "--rlogin is a protocol of its own: give no --proxy with it"},
      {{"--link", "TST"}, "--link is for --rlogin"},
      {{"--login", "--trust-local-links"}, "--trust-local-links is for --rlogin"},
      {{"--rlogin", "--link", "TST", "--trust-local-links"},
       "give --link or --trust-local-links, not both"},
      {{"--rlogin", "--link", "[TST]"},
       "--link takes a BBS's tag of 1 to 8 letters and digits, not '[TST]'"},
      {{"--rlogin", "--link", "TOOLONGAG"},
       "--link takes a BBS's tag of 1 to 8 letters and digits, not 'TOOLONGAG'"},
      {{"--rlogin", "--link", ""}, "--link needs the tag of a BBS"},
      {{"--rlogin", "--link"}, "--link needs the tag of a BBS"},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& f : c.flags) trace += f + " ";
    SCOPED_TRACE(trace);
    std::vector<std::string> args = {"--any-node"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const Call call = Start(args);
    EXPECT_EQ(call.exit_code, 1);
    EXPECT_NE(call.errors.find(c.message), std::string::npos) << call.errors;
    for (const char* node : {"node1", "node2"}) {
      EXPECT_FALSE(fs::exists(Game() / node / "run/DORINFO1.DEF")) << node;
    }
  }
  EXPECT_EQ(StartedIn(), "");
  // The flags that go together start the game, which gets them.
  WriteAll(Game() / "morvek", "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"$(dirname \"$0\")/args\"\n");
  for (const std::vector<std::string>& flags :
       {std::vector<std::string>{"--link", "tst"}, {"--trust-local-links"}}) {
    std::vector<std::string> args = {"--any-node", "--rlogin"};
    args.insert(args.end(), flags.begin(), flags.end());
    const Call linked = Start(args);
    EXPECT_EQ(linked.exit_code, 0) << linked.errors;
    std::string given;
    for (const std::string& f : flags) given += f + "\n";
    EXPECT_NE(ReadAll(Game() / "args").find(given), std::string::npos) << ReadAll(Game() / "args");
  }
}

// A host set up wrongly stops the call with a message that names the fault, and changes
// nothing.
TEST_F(DoorTest, ABadHostSetupIsNamed) {
  const bool root = geteuid() == 0;
  std::pair<uid_t, gid_t> nobody;
  if (root) {
    const passwd* entry = getpwnam("nobody");
    ASSERT_NE(entry, nullptr);
    nobody = {entry->pw_uid, entry->pw_gid};
  }
  // The door run as the service account would be: as root that is nobody, for whom the
  // game's files are made over as morvek-install --user makes them.
  std::vector<std::string> door = {(Game() / "morvek-door").string(), "--login", "--node", "1"};
  if (root) {
    ASSERT_EQ(Install(Game(), {"--nodes", "2", "--user", "nobody"}).exit_code, 0);
    for (fs::path p = Game(); p != p.root_path(); p = p.parent_path()) {
      fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
    }
    door.insert(door.begin(), {"/usr/sbin/runuser", "-u", "nobody", "--"});
  }
  const std::string accounts = ReadAll(Game() / "accounts");
  const std::vector<CallerStep> caller = NewAccount("Robin Hood", "sherwood");
  {
    SCOPED_TRACE("a run directory the account may not write");
    fs::permissions(Game() / "node1/run", fs::perms::owner_write | fs::perms::group_write,
                    fs::perm_options::remove);
    if (root)
      fs::permissions(Game() / "node1/run", fs::perms::others_write, fs::perm_options::remove);
    if (root) {
      ASSERT_EQ(chown((Game() / "node1/run").c_str(), 0, 0), 0);
    }
    const Call call = CallDoor(dir_.path(), door, caller);
    EXPECT_EQ(call.exit_code, 1);
    EXPECT_NE(call.errors.find("node1/run is not writable by"), std::string::npos) << call.errors;
    EXPECT_FALSE(fs::exists(Game() / "node1/run/DORINFO1.DEF"));
    fs::permissions(Game() / "node1/run", fs::perms::owner_write, fs::perm_options::add);
    if (root) {
      ASSERT_EQ(chown((Game() / "node1/run").c_str(), nobody.first, nobody.second), 0);
    }
  }
  {
    SCOPED_TRACE("an account file the account may not read");
    if (root) {
      ASSERT_EQ(chown((Game() / "accounts").c_str(), 0, 0), 0);
    }
    if (!root) fs::permissions(Game() / "accounts", fs::perms::none);
    const Call call = CallDoor(dir_.path(), door, caller);
    EXPECT_NE(call.errors.find("accounts"), std::string::npos) << call.errors;
    EXPECT_NE(call.errors.find("error 13"), std::string::npos) << call.errors;
    fs::permissions(Game() / "accounts", fs::perms::owner_read | fs::perms::owner_write);
    if (root) {
      ASSERT_EQ(chown((Game() / "accounts").c_str(), nobody.first, nobody.second), 0);
    }
    EXPECT_EQ(ReadAll(Game() / "accounts"), accounts);
  }
  {
    SCOPED_TRACE("no account file");
    fs::rename(Game() / "accounts", Game() / "accounts.kept");
    const Call call = CallDoor(dir_.path(), door, caller);
    EXPECT_EQ(call.exit_code, 0);
    EXPECT_NE(call.seen.find("Callers cannot log in just now. Please tell the sysop."),
              std::string::npos)
        << call.seen;
    EXPECT_NE(call.errors.find("No account file " + (Game() / "accounts").string()),
              std::string::npos)
        << call.errors;
    EXPECT_FALSE(fs::exists(Game() / "accounts"));
    fs::rename(Game() / "accounts.kept", Game() / "accounts");
  }
  EXPECT_EQ(ReadAll(Game() / "DB/players.db"), "");
}

// An account file on a full file system: the new account cannot be written, the call stops
// with the error, and the file keeps every account it had.
TEST_F(DoorTest, AFullDiskLosesNoAccount) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to mount a small file system";
  const fs::path full = dir_.path() / "full";
  fs::create_directories(full);
  if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  struct Unmount {
    fs::path path;
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{full};
  const std::string accounts = "Robin Hood\t" + HashPassword("sherwood").value() + "\t0\n";
  WriteAll(full / "accounts", accounts);
  {
    std::ofstream filler(full / "filler", std::ios::binary);
    const std::string block(1024, 'x');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  const Call call = CallDoor(
      dir_.path(),
      {(Game() / "morvek-door").string(), "--login", "--any-node", "--accounts",
       (full / "accounts").string()},
      // The caller stays on the line until the game ends the call.
      Steps(NewAccount("Maid Marian", "greenwood"), std::vector<CallerStep>{{"never sent", ""}}));
  EXPECT_EQ(call.exit_code, 1) << call.errors;
  EXPECT_NE(call.errors.find("Fatal file error 28"), std::string::npos) << call.errors;
  EXPECT_EQ(ReadAll(full / "accounts"), accounts);
}

}  // namespace
}  // namespace morvek::e2e
