// The game's files and the accounts that play it: morvek-install --user makes them a door
// account's that writes only what the game writes, --group shares them with callers' own
// accounts, an older layout is brought over without following a link planted in it, and
// root is sent to the account.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/door_host.h"
#include "play/config_record.h"

namespace morvek::e2e {
namespace {

namespace fs = std::filesystem;

// `names` in `game` are `group`'s, whose members may write them; a directory is also setgid
// (what is made in it is the group's) and no one else's.
void ExpectTheGroups(const fs::path& game, gid_t group, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    struct stat st {};
    ASSERT_EQ(stat((game / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_gid, group) << name;
    if (S_ISDIR(st.st_mode)) {
      EXPECT_EQ(st.st_mode & 07777, 02770u) << name;
    } else {
      EXPECT_EQ(st.st_mode & 0060, 0060u) << name;
    }
  }
}

// One system account per caller (SSH per-user accounts): with --group the directories the
// game writes are the group's, setgid, and what a caller's game creates stays writable by
// the next caller's.
TEST_F(DoorTest, CallersAccountsShareTheGameThroughAGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to change owners and run as other accounts";
  const group* users = getgrnam("users");
  if (users == nullptr) GTEST_SKIP() << "no group 'users'";
  const ScriptResult install = Install(Game(), {"--nodes", "2", "--group", "users"});
  ASSERT_EQ(install.exit_code, 0) << install.output;
  ExpectTheGroups(Game(), users->gr_gid, {"DB", "run", "node1/run", "node2/run"});
  // The directories that hold the programs and the configurations stay root's alone.
  for (const char* dir : {"", "node1", "node2", "ANSI"}) {
    struct stat st {};
    ASSERT_EQ(stat((Game() / dir).c_str(), &st), 0) << dir;
    EXPECT_EQ(st.st_uid, 0u) << dir;
    EXPECT_EQ(st.st_mode & 07777, 0755u) << dir;
  }
  struct stat accounts {};
  ASSERT_EQ(stat((Game() / "accounts").c_str(), &accounts), 0);
  EXPECT_EQ(accounts.st_mode & 0777, 0660u);
  // The callers' accounts may read the configurations, not change them.
  for (const char* config : {"morvek.cfg", "node1/morvek.cfg"}) {
    struct stat st {};
    ASSERT_EQ(stat((Game() / config).c_str(), &st), 0) << config;
    EXPECT_EQ(st.st_mode & 0020, 0u) << config;
  }
  for (fs::path p = Game().parent_path(); p != p.root_path(); p = p.parent_path()) {
    fs::permissions(p, fs::perms::others_exec, fs::perm_options::add);
  }
  // A caller's own account in the group (nobody, given the group), on the node he gets.
  const Call call = CallDoor(dir_.path(),
                             {"/usr/sbin/runuser", "-u", "nobody", "-g", "users", "--",
                              (Game() / "morvek-door").string(), "--any-node", "--user", "nobody"},
                             MakeCharacterAndHangUp("nobody"));
  EXPECT_TRUE(call.steps_done) << call.errors << call.seen;
  ExpectTheGroups(Game(), users->gr_gid,
                  {"DB/mail0000.db", "MORVEK.LOG", "node1/run/DORINFO1.DEF"});
}

// Runs `command` with /bin/sh as `account`; its exit status.
int AsAccount(const std::string& account, const std::string& command,
              std::string* output = nullptr) {
  const fs::path out = fs::temp_directory_path() / ("morvek-as-" + std::to_string(getpid()));
  const std::string line = "/usr/sbin/runuser -u " + account + " -- /bin/sh -c " + Quote(command) +
                           " </dev/null >" + Quote(out) + " 2>&1";
  const int status = std::system(line.c_str());
  if (output != nullptr) *output = ReadAll(out);
  fs::remove(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a command of the system's user tools, a few times when another one holds its lock.
bool UserTool(const std::string& command) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// A game laid out for a door account made for the test, a group of callers' accounts with a
// second caller in it, and a file of root's outside the game that links may name.
class DoorAccountTest : public InstallTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make accounts and change owners";
    if (std::system("command -v useradd >/dev/null && command -v groupadd >/dev/null") != 0) {
      GTEST_SKIP() << "no useradd or groupadd (Debian package passwd)";
    }
    const std::string tag = "mvkt" + std::to_string(getpid());
    group_ = tag + "g";
    door_ = tag + "d";
    caller_ = tag + "c";
    ASSERT_TRUE(UserTool("groupadd --system " + group_));
    made_group_ = true;
    for (const std::string& name : {door_, caller_}) {
      ASSERT_TRUE(
          UserTool("useradd --system --no-create-home --home-dir /nonexistent "
                   "--shell /usr/sbin/nologin --groups " +
                   group_ + " " + name));
      made_users_.push_back(name);
    }
    // The accounts reach the game directory (the test's folder is its maker's alone).
    fs::permissions(dir_.path(), fs::perms(0755));
    WriteAll(Victim(), "root's own\n");
    fs::permissions(Victim(), fs::perms(0600));
    fs::create_directories(VictimDir());
    WriteAll(VictimDir() / "kept", "root's own\n");
    fs::permissions(VictimDir() / "kept", fs::perms(0600));
    fs::permissions(VictimDir(), fs::perms(0700));
  }
  void TearDown() override {
    for (const std::string& name : made_users_) UserTool("userdel " + name);
    if (made_group_) UserTool("groupdel " + group_);
  }

  fs::path Victim() const { return dir_.path() / "victim"; }
  fs::path VictimDir() const { return dir_.path() / "victim-dir"; }

  // The victims as root left them: contents, modes, owners.
  void ExpectVictimsUntouched() const {
    for (const fs::path& path : {Victim(), VictimDir(), VictimDir() / "kept"}) {
      struct stat st {};
      ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
      EXPECT_EQ(st.st_uid, 0u) << path;
      EXPECT_EQ(st.st_gid, 0u) << path;
      EXPECT_EQ(st.st_mode & 07777, path == VictimDir() ? 0700u : 0600u) << path;
    }
    EXPECT_EQ(ReadAll(Victim()), "root's own\n");
    EXPECT_EQ(ReadAll(VictimDir() / "kept"), "root's own\n");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(VictimDir())) ++entries;
    EXPECT_EQ(entries, 1) << "nothing was written into " << VictimDir();
  }

  // What `account` managed to do to the programs and configurations (and the links and
  // content beside them): write, rename away, unlink, or put a name beside them. Empty when
  // it could do none of it.
  std::string WhatItCouldChange(const std::string& account) const {
    std::string files;
    for (const char* name :
         {"morvek", "morvek-door", "setup", "morvek-data", "morvek-monitor", "morvek.cfg",
          "node1/morvek.cfg", "node2/morvek.cfg", "door.toml", "bbses", "accounts", "MORVEK.LOG",
          "ANSI/ranking.ans", "ANSI/title1.ans"}) {
      files += " " + Quote(Game() / name);
    }
    std::string done;
    AsAccount(
        account,
        "for f in" + files +
            "; do\n"
            "  if [ ! -L \"$f\" ] && (: >>\"$f\") 2>/dev/null; then echo \"wrote $f\"; fi\n"
            "  if mv -f \"$f\" \"$f.moved\" 2>/dev/null; then echo \"renamed $f\"; fi\n"
            "  if rm -f \"$f\" 2>/dev/null; then echo \"unlinked $f\"; fi\n"
            "  if ln -s /x \"$f.planted\" 2>/dev/null; then echo \"put a name beside $f\"; fi\n"
            "done",
        &done);
    return done;
  }

  // Whether `account` may make, write and remove files in every place the game writes.
  std::string WhatItCouldNotWrite(const std::string& account) const {
    std::string command;
    for (const char* dir : {"DB", "run", "node1/run", "node2/run"}) {
      const std::string d = Quote(Game() / dir);
      command += "(: >" + d + "/try && rm " + d + "/try) 2>/dev/null || echo " + d + "\n";
    }
    for (const char* file : {"DB/players.db", "DB/mazes.db", "DB/accounts", "DB/ranking.ans"}) {
      const std::string f = Quote(Game() / file);
      command += "(: >>" + f + ") 2>/dev/null || echo " + f + "\n";
    }
    std::string failed;
    AsAccount(account, command, &failed);
    return failed;
  }

  // A call of `account` through the door: `steps` on node `node`.
  Call CallAs(const std::string& account, const std::vector<std::string>& door_args,
              const std::vector<CallerStep>& steps) {
    std::vector<std::string> argv = {"/usr/sbin/runuser", "-u", account, "--",
                                     (Game() / "morvek-door").string()};
    argv.insert(argv.end(), door_args.begin(), door_args.end());
    return CallDoor(dir_.path(), argv, steps);
  }

  std::string group_, door_, caller_;
  bool made_group_ = false;
  std::vector<std::string> made_users_;
};

// A character who leaves from the main menu, the rankings rebuilt on his way out.
const std::vector<CallerStep> kLeaveThroughTheRankings = {
    {"ENTER", "\r"},
    {"Compiled Janurary 29, 1996", "q"},
    {"Would you like to see the Player Rankings", "n"},
    {"Now returning to", "\r"}};

// After `morvek-install --user` and after a later run that adds --group (and no --nodes), the
// door's account and a caller's account in the group write every place the game writes and
// play; neither can change a program or a configuration, and links planted where the later
// run changes owners and modes are not followed.
TEST_F(DoorAccountTest, TheAccountWritesOnlyWhatTheGameWrites) {
  const ScriptResult install = Install(Game(), {"--user", door_, "--nodes", "2"});
  ASSERT_EQ(install.exit_code, 0) << install.output;
  EXPECT_EQ(WhatItCouldChange(door_), "");
  EXPECT_EQ(WhatItCouldNotWrite(door_), "");

  // A whole call as the account: a character made, the hang-up logged and saved.
  const Call first =
      CallAs(door_, {"--node", "1", "--user", "Guest"}, MakeCharacterAndHangUp("merlin"));
  EXPECT_TRUE(first.steps_done) << first.errors << first.seen;
  EXPECT_NE(ReadAll(Game() / "DB/MORVEK.LOG").find("Guest dropped carrier"), std::string::npos);

  // The account plants links in the places it writes, at the names found there and others.
  ASSERT_EQ(
      AsAccount(door_, "cd " + Quote(Game()) + " && ln -s " + Quote(Victim()) +
                           " DB/planted && ln -s " + Quote(Victim()) +
                           " node1/run/planted && ln -s " + Quote(VictimDir()) + " run/planted"),
      0);
  const ScriptResult shared = Install(Game(), {"--user", door_, "--group", group_});
  ASSERT_EQ(shared.exit_code, 0) << shared.output;
  ExpectVictimsUntouched();
  // Every node is laid out for the group, though --nodes was not given again.
  const group* callers = getgrnam(group_.c_str());
  ASSERT_NE(callers, nullptr);
  ExpectTheGroups(Game(), callers->gr_gid,
                  {"DB", "run", "node1/run", "node2/run", "DB/players.db", "DB/accounts",
                   "DB/ranking.ans", "DB/MORVEK.LOG"});
  // Nothing of the programs and configurations is the group's to change.
  for (const char* name : {"", "node1", "ANSI", "morvek", "morvek-door", "setup", "morvek.cfg",
                           "node1/morvek.cfg", "node2/morvek.cfg", "door.toml", "bbses"}) {
    struct stat st {};
    ASSERT_EQ(lstat((Game() / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_uid, 0u) << name;
    EXPECT_EQ(st.st_mode & 07022, 0u) << name;
  }
  for (const std::string& account : {door_, caller_}) {
    SCOPED_TRACE(account);
    EXPECT_EQ(WhatItCouldChange(account), "");
    EXPECT_EQ(WhatItCouldNotWrite(account), "");
  }
  // A caller's own account of the group plays on: the character leaves through the rankings,
  // which his game writes anew; what it made, the door's account may change.
  const Call theirs = CallAs(caller_, {"--node", "2", "--user", "Guest"}, kLeaveThroughTheRankings);
  EXPECT_TRUE(theirs.steps_done) << theirs.errors << theirs.seen;
  EXPECT_EQ(theirs.exit_code, 0) << theirs.errors;
  EXPECT_NE(ReadAll(Game() / "ANSI/ranking.ans").find("MERLIN"), std::string::npos);
  EXPECT_EQ(WhatItCouldNotWrite(door_), "");
}

// A game laid out by the previous morvek-install: the game and node directories the door
// account's, the accounts and the log beside the configuration, the drop files and locks in
// the node directories, while the account could plant links anywhere there. Run again, it
// gets the new layout with its players, accounts, log and settings, and no link is followed.
TEST_F(DoorAccountTest, AnOlderLayoutIsBroughtOverWithItsGame) {
  ASSERT_EQ(Install(Game(), {"--user", door_, "--nodes", "2"}).exit_code, 0);
  const Call made =
      CallAs(door_, {"--login", "--node", "1"},
             Steps(NewAccount("Robin Hood", "sherwood"), MakeCharacterAndHangUp("robin")));
  ASSERT_TRUE(made.steps_done) << made.errors << made.seen;
  const std::string accounts = ReadAll(Game() / "DB/accounts");
  const std::string log = ReadAll(Game() / "DB/MORVEK.LOG");
  const std::string players = ReadAll(Game() / "DB/players.db");

  // The older layout, as its morvek-install --user left it.
  const passwd* door = getpwnam(door_.c_str());
  ASSERT_NE(door, nullptr);
  for (const char* link : {"accounts", "MORVEK.LOG", "ANSI/ranking.ans"}) fs::remove(Game() / link);
  fs::rename(Game() / "DB/accounts", Game() / "accounts");
  fs::rename(Game() / "DB/MORVEK.LOG", Game() / "MORVEK.LOG");
  fs::rename(Game() / "DB/ranking.ans", Game() / "ANSI/ranking.ans");
  for (const char* dir : {"", "node1", "node2"}) {
    fs::remove_all(Game() / dir / "run");
    for (const char* own : {".morvek-door.lock", "DORINFO1.DEF"}) WriteAll(Game() / dir / own, "");
    for (const char* own : {"", ".morvek-door.lock", "DORINFO1.DEF"}) {
      ASSERT_EQ(chown((Game() / dir / own).c_str(), door->pw_uid, door->pw_gid), 0);
    }
    ConfigRecord config = ConfigIn(Game() / dir);
    config.DropfilePath = Text("./");
    config.LogFile = *dir == '\0' ? Text("MORVEK.LOG") : Text("../MORVEK.LOG");
    if (std::string_view(dir) == "node2") config.StartingCash = 1234;
    WriteConfigIn(Game() / dir, config);
  }
  for (const char* own : {"accounts", "MORVEK.LOG"}) {
    ASSERT_EQ(chown((Game() / own).c_str(), door->pw_uid, door->pw_gid), 0);
  }
  // What the account planted while it could write the game and node directories: links at
  // names the old morvek-install wrote, at a second spelling of the configuration, at the
  // node's own files, and a content directory swapped for a link.
  const std::string victim = Quote(Victim());
  ASSERT_EQ(
      AsAccount(door_, "cd " + Quote(Game()) + " && ln -s " + victim + " setup.err && ln -s " +
                           victim + " reset.out && ln -s " + victim + " MORVEK.CFG && ln -sf " +
                           victim + " node1/.morvek-door.lock && ln -sf " + victim +
                           " node2/DORINFO1.DEF && mv LEVELS LEVELS.real && ln -s " +
                           Quote(VictimDir()) + " LEVELS"),
      0);

  const ScriptResult again = Install(Game(), {"--user", door_});
  ASSERT_EQ(again.exit_code, 0) << again.output;
  ExpectVictimsUntouched();
  EXPECT_EQ(WhatItCouldChange(door_), "");
  EXPECT_EQ(WhatItCouldNotWrite(door_), "");
  EXPECT_FALSE(fs::is_symlink(Game() / "LEVELS"));
  EXPECT_EQ(ReadAll(Game() / "LEVELS/castle.dat"),
            ReadAll(kBuild / "content-out/LEVELS/castle.dat"));
  EXPECT_EQ(ReadAll(Game() / "accounts"), accounts);
  EXPECT_EQ(ReadAll(Game() / "MORVEK.LOG"), log);
  EXPECT_EQ(ReadAll(Game() / "DB/players.db"), players);
  EXPECT_EQ(ConfigIn(Game() / "node2").StartingCash, 1234);
  for (const char* dir : {"", "node1", "node2"}) {
    const ConfigRecord config = ConfigIn(Game() / dir);
    EXPECT_EQ(config.DropfilePath.view(), "./run/") << dir;
    EXPECT_EQ(fs::canonical(Game() / dir / std::string(config.LogFile.view())),
              fs::canonical(Game() / "DB/MORVEK.LOG"))
        << dir;
    EXPECT_FALSE(fs::exists(Game() / dir / "DORINFO1.DEF")) << dir;
    EXPECT_FALSE(fs::exists(Game() / dir / ".morvek-door.lock")) << dir;
  }
  // Robin comes back to his character and to the mail his hang-up earned.
  const Call back =
      CallAs(door_, {"--login", "--any-node"}, BackToThePenaltyMail("Robin Hood", "sherwood"));
  EXPECT_TRUE(back.steps_done) << back.errors << back.seen;
  EXPECT_EQ(back.seen.find("Character Name"), std::string::npos);
}

// Root starting the door of a game laid out for an account is told to run it as that
// account before anything is written; a lock that root left behind once stops nobody.
TEST_F(DoorAccountTest, RootIsSentToTheAccountAndItsLeftoverLockIsNoBar) {
  ASSERT_EQ(Install(Game(), {"--user", door_, "--nodes", "1"}).exit_code, 0);
  const Call as_root = CallDoor(
      dir_.path(), {(Game() / "morvek-door").string(), "--any-node", "--user", "Guest"}, {});
  EXPECT_EQ(as_root.exit_code, 1);
  EXPECT_NE(as_root.errors.find("this game belongs to " + door_ + ": run the door as that account"),
            std::string::npos)
      << as_root.errors;
  EXPECT_FALSE(fs::exists(Game() / "node1/run/.morvek-door.lock"));
  EXPECT_FALSE(fs::exists(Game() / "node1/run/DORINFO1.DEF"));

  WriteAll(Game() / "node1/run/.morvek-door.lock", "");
  fs::permissions(Game() / "node1/run/.morvek-door.lock", fs::perms(0644));
  const Call call = CallAs(door_, {"--any-node", "--user", "Guest"}, kToMenuAndOut);
  EXPECT_TRUE(call.steps_done) << call.errors << call.seen;
  EXPECT_EQ(call.exit_code, 0) << call.errors;
}

}  // namespace
}  // namespace morvek::e2e
