// morvek-install and `cmake --install`, run as a sysop or a packager runs them: the game
// directory they lay out, what a second run keeps and renews, nodes, and the arguments they
// refuse; a caller then plays the game from the directory itself or from a node.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "db/maze_record.h"
#include "db/player_record.h"
#include "e2e/door_host.h"
#include "play/config_record.h"

namespace morvek::e2e {
namespace {

namespace fs = std::filesystem;

TEST_F(InstallTest, FreshDirectoryIsReadyForACaller) {
  const ScriptResult install = Install(Game());
  ASSERT_EQ(install.exit_code, 0) << install.output;

  // access follows links, so a program may be a copy or a link as long as its target can be
  // executed.
  for (const char* program : {"morvek", "setup", "morvek-door", "morvek-data", "morvek-monitor"}) {
    EXPECT_EQ(access((Game() / program).c_str(), X_OK), 0) << program;
  }
  // An empty account file for callers who log in, readable by its owner only, beside the
  // databases; the game directory's "accounts", the log and the rankings lead into DB/.
  ASSERT_TRUE(fs::exists(Game() / "DB/accounts"));
  EXPECT_EQ(ReadAll(Game() / "DB/accounts"), "");
  // The mask drops the set-id and sticky bits, leaving the nine permission bits to compare with
  // 0600.
  EXPECT_EQ(fs::status(Game() / "DB/accounts").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // read_symlink gives the stored target without resolving it. Targets are relative to the link's
  // own folder, hence the "../" for the link inside ANSI.
  EXPECT_EQ(fs::read_symlink(Game() / "accounts"), "DB/accounts");
  EXPECT_EQ(fs::read_symlink(Game() / "MORVEK.LOG"), "DB/MORVEK.LOG");
  EXPECT_EQ(fs::read_symlink(Game() / "ANSI/ranking.ans"), "../DB/ranking.ans");
  EXPECT_TRUE(fs::is_regular_file(Game() / "DB/ranking.ans")) << "made by morvek RESET";
  for (const char* file : {"ANSI/title1.ans", "LEVELS/castle.dat", "MONSTER/LEVEL0.DAT"}) {
    EXPECT_EQ(ReadAll(Game() / file), ReadAll(kBuild / "content-out" / file)) << file;
  }
  const ConfigRecord config = ConfigIn(Game());
  // canonical resolves links in the temporary path, and the slash is added because the configured
  // paths are built by appending to it.
  const std::string game_dir = fs::canonical(Game()).string() + "/";
  // The length counts the closing slash: a directory of 30 characters is written out in full, one
  // of 31 becomes "./".
  const std::string base = game_dir.size() > 30 ? "./" : game_dir;
  EXPECT_EQ(config.DropfilePath.view(), "./run/");
  EXPECT_EQ(config.LogFile.view(), base + "DB/MORVEK.LOG");
  EXPECT_EQ(config.DatabasePath.view(), base + "DB/");
  EXPECT_EQ(config.AnsiPath.view(), base + "ANSI/");
  // A fresh game has ten maze records but no players, so the one file is sized and the other
  // empty.
  EXPECT_EQ(ReadAll(Game() / "DB/mazes.db").size(), 10 * MazeRecord::kSize);
  EXPECT_TRUE(fs::exists(Game() / "DB/players.db"));
  EXPECT_EQ(fs::file_size(Game() / "DB/players.db"), 0u);
  // The host's settings and its list of linked BBSes, commented, with no BBS in it yet.
  for (const char* file : {"door.toml", "bbses"}) {
    EXPECT_EQ(ReadAll(Game() / file), ReadAll(kBuild / file)) << file;
    EXPECT_EQ(fs::status(Game() / file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read)
        << file;
  }

  // The drop file goes into the folder that DropfilePath was just seen to name.
  WriteAll(Game() / "run/DORINFO1.DEF", Dorinfo("JOHN", "SMITH"));
  const Call call = CallDoor(Game(), {(Game() / "morvek").string()}, kToMenuAndOut);
  EXPECT_TRUE(call.steps_done) << call.errors;
  EXPECT_EQ(call.exit_code, 0) << call.errors;
}

TEST_F(InstallTest, RunAgainKeepsThePlayersAndRenewsTheContent) {
  ASSERT_EQ(Install(Game()).exit_code, 0);
  // The filler is never decoded, only compared, so any byte the second run changed would show.
  const std::string players(2 * PlayerRecord::kSize, 'p');
  WriteAll(Game() / "DB/players.db", players);
  WriteAll(Game() / "DB/mail0001.db", "KEEP\r\n");
  // Stands for content from an earlier release: unlike the player data around it, this file has to
  // be replaced by the second run.
  WriteAll(Game() / "ANSI/title1.ans", "an old screen");
  // Both files are taken as the first run left them, to be compared byte for byte after the
  // second.
  const std::string config = ReadAll(Game() / "morvek.cfg");
  const std::string mazes = ReadAll(Game() / "DB/mazes.db");
  WriteAll(Game() / "bbses", "TST\t127.0.0.1\t4\n");

  const ScriptResult again = Install(Game());
  ASSERT_EQ(again.exit_code, 0) << again.output;
  EXPECT_EQ(ReadAll(Game() / "bbses"), "TST\t127.0.0.1\t4\n");
  EXPECT_EQ(ReadAll(Game() / "DB/players.db"), players);
  EXPECT_EQ(ReadAll(Game() / "DB/mazes.db"), mazes);
  EXPECT_TRUE(fs::exists(Game() / "DB/mail0001.db"));
  EXPECT_EQ(ReadAll(Game() / "morvek.cfg"), config);
  EXPECT_EQ(ReadAll(Game() / "ANSI/title1.ans"), ReadAll(kBuild / "content-out/ANSI/title1.ans"));

  // Only --reset clears the game: the players file becomes empty and the mail goes. The mazes are
  // checked by size alone here, not against their earlier bytes.
  const ScriptResult reset = Install(Game(), {"--reset"});
  ASSERT_EQ(reset.exit_code, 0) << reset.output;
  EXPECT_EQ(fs::file_size(Game() / "DB/players.db"), 0u);
  EXPECT_FALSE(fs::exists(Game() / "DB/mail0001.db"));
  EXPECT_EQ(ReadAll(Game() / "DB/mazes.db").size(), 10 * MazeRecord::kSize);
}

TEST_F(InstallTest, NodesShareOneDatabase) {
  const ScriptResult install = Install(Game(), {"--nodes", "2"});
  ASSERT_EQ(install.exit_code, 0) << install.output;
  for (const char* node : {"node1", "node2"}) {
    const ConfigRecord config = ConfigIn(Game() / node);
    // Each node has its own drop file folder, so two callers' files cannot overwrite each other,
    // while the other paths climb one level to the shared directories.
    EXPECT_EQ(config.DropfilePath.view(), "./run/") << node;
    EXPECT_EQ(config.LogFile.view(), "../DB/MORVEK.LOG") << node;
    EXPECT_EQ(config.DatabasePath.view(), "../DB/") << node;
    EXPECT_EQ(config.AnsiPath.view(), "../ANSI/") << node;
    EXPECT_EQ(config.LevelPath.view(), "../LEVELS/") << node;
    EXPECT_EQ(config.MonsterPath.view(), "../MONSTER/") << node;
  }

  // Two callers at once, one on each node, each make a character and hang up on the store
  // square: both records, both maze blocks, both penalty mails and both log lines land in
  // the game directory's one database and log.
  WriteAll(Game() / "node1/run/DORINFO1.DEF", Dorinfo("JOHN", "SMITH"));
  WriteAll(Game() / "node2/run/DORINFO1.DEF", Dorinfo("JANE", "DOE"));
  // Written by the thread and read only after the join, so it needs no lock.
  Call first;
  std::thread node1([&] {
    first = CallDoor(Game() / "node1", {(Game() / "morvek").string()},
                     MakeCharacterAndHangUp("merlin"));
  });
  const Call second =
      CallDoor(Game() / "node2", {(Game() / "morvek").string()}, MakeCharacterAndHangUp("morgana"));
  // Joined before the results are checked, and no ASSERT stands between the start and this line:
  // an early return would destroy a running thread and end the whole test program.
  node1.join();
  // as_const makes both pointers the same type, which the braced list needs to deduce its element
  // type.
  for (const Call* call : {&std::as_const(first), &second}) {
    EXPECT_TRUE(call->steps_done) << call->errors;
    EXPECT_EQ(call->exit_code, 0) << call->errors;
    EXPECT_NE(call->errors.find("TERMINATED CALL"), std::string::npos) << call->errors;
  }

  const std::string players = ReadAll(Game() / "DB/players.db");
  // Two whole records show that neither node overwrote the other's player.
  EXPECT_EQ(players.size(), 2 * PlayerRecord::kSize);
  // A name is stored in capitals behind its length byte: 6 for MERLIN, 7 for MORGANA. The searches
  // accept either order, since it is not fixed which caller is stored first.
  EXPECT_NE(players.find("\x06MERLIN"), std::string::npos);
  EXPECT_NE(players.find("\x07MORGANA"), std::string::npos);
  // Ten maze records for each of the two players.
  EXPECT_EQ(fs::file_size(Game() / "DB/playmaze.db"), 20 * MazeRecord::kSize);
  EXPECT_TRUE(fs::exists(Game() / "DB/mail0000.db"));
  EXPECT_TRUE(fs::exists(Game() / "DB/mail0001.db"));
  const std::string log = ReadAll(Game() / "DB/MORVEK.LOG");
  EXPECT_NE(log.find("JOHN SMITH dropped carrier"), std::string::npos) << log;
  EXPECT_NE(log.find("JANE DOE dropped carrier"), std::string::npos) << log;
  // A path resolved against the node's folder instead of the game directory would leave one of
  // these files behind.
  for (const char* node : {"node1", "node2"}) {
    EXPECT_FALSE(fs::exists(Game() / node / "DB")) << node;
    EXPECT_FALSE(fs::exists(Game() / node / "MORVEK.LOG")) << node;
    EXPECT_FALSE(fs::exists(Game() / node / "run/MORVEK.LOG")) << node;
  }
}

TEST_F(InstallTest, NodesAddedLaterPlayByTheGameDirectorysSettings) {
  ASSERT_EQ(Install(Game()).exit_code, 0);
  ConfigRecord settings = ConfigIn(Game());
  // Values set by hand after the install, so that finding them in the node shows they were copied
  // from the game directory's settings.
  settings.StartingCash = 1234;
  settings.MovesPerDay = 99;
  settings.AttackPhrase1 = Text("bonked");
  WriteConfigIn(Game(), settings);
  // Taken after the edit, to show that adding a node leaves the game directory's own file
  // untouched.
  const std::string written = ReadAll(Game() / "morvek.cfg");

  const ScriptResult install = Install(Game(), {"--nodes", "1"});
  ASSERT_EQ(install.exit_code, 0) << install.output;
  const ConfigRecord node = ConfigIn(Game() / "node1");
  EXPECT_EQ(node.StartingCash, 1234);
  EXPECT_EQ(node.MovesPerDay, 99);
  EXPECT_EQ(node.AttackPhrase1.view(), "bonked");
  // Paths are the exception to the copying: the node gets its own, relative to its folder.
  EXPECT_EQ(node.DatabasePath.view(), "../DB/");
  EXPECT_EQ(ReadAll(Game() / "morvek.cfg"), written);
}

TEST_F(InstallTest, LongDirectoryNamesStillPlay) {
  // These two names alone come to 47 characters with the slash between them, well past the length
  // at which full paths are still written.
  const fs::path game = dir_.path() / "a-directory-whose-name-is-long" / "and-longer-still";
  // Only the parent is made here; the game directory itself is left to the install.
  fs::create_directories(game.parent_path());
  const ScriptResult install =
      Install(game, {"--nodes", "1", "--dropfile-dir", "/var/spool/bbs/node%N"});
  ASSERT_EQ(install.exit_code, 0) << install.output;
  const ConfigRecord top = ConfigIn(game);
  EXPECT_EQ(top.DatabasePath.view(), "./DB/");
  // The --dropfile-dir option applies to the nodes, and the game directory keeps its own folder.
  // For node 1, %N becomes 1 and a closing slash is added.
  EXPECT_EQ(top.DropfilePath.view(), "./run/");
  EXPECT_EQ(top.LogFile.view(), "./DB/MORVEK.LOG");
  EXPECT_EQ(ConfigIn(game / "node1").DropfilePath.view(), "/var/spool/bbs/node1/");

  WriteAll(game / "run/DORINFO1.DEF", Dorinfo("JOHN", "SMITH"));
  const Call call = CallDoor(game, {(game / "morvek").string()}, kToMenuAndOut);
  EXPECT_TRUE(call.steps_done) << call.errors;
  EXPECT_EQ(call.exit_code, 0) << call.errors;
}

// A packager's install: the programs, the tool, the scripts, the content and the guide under
// PREFIX/bin and PREFIX/share, staged under DESTDIR; the installed morvek-install finds the
// rest of the installation beside itself.
TEST_F(InstallTest, CmakeInstallLaysOutAPrefixThatInstallsGames) {
  // DESTDIR is put in front of the prefix, so the files for /usr land in stage/usr and the real
  // /usr is not written to.
  const fs::path stage = dir_.path() / "stage";
  const std::string command = "DESTDIR=" + Quote(stage) + " cmake --install " + Quote(kBuild) +
                              " --prefix /usr >" + Quote(dir_.path() / "install.txt") + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(dir_.path() / "install.txt");
  const fs::path prefix = stage / "usr";
  for (const char* program : {"morvek", "morvek-setup", "morvek-data", "morvek-install",
                              "morvek-door", "morvek-monitor"}) {
    EXPECT_EQ(access((prefix / "bin" / program).c_str(), X_OK), 0) << program;
    // Every installed program has its manual page, compressed.
    EXPECT_TRUE(fs::exists(prefix / "share/man/man1" / (std::string(program) + ".1.gz")))
        << program;
  }
  // The editor's own name stays in the game directory; a shared bin folder has none.
  EXPECT_FALSE(fs::exists(prefix / "bin/setup"));
  for (const char* unit : {"morvek.socket", "morvek@.service"}) {
    EXPECT_TRUE(fs::exists(prefix / "lib/systemd/system" / unit)) << unit;
  }
  for (const char* file : {"ANSI/title1.ans", "LEVELS/castle.dat", "MONSTER/LEVEL0.DAT"}) {
    EXPECT_EQ(ReadAll(prefix / "share/morvek/content" / file),
              ReadAll(kBuild / "content-out" / file))
        << file;
  }
  EXPECT_TRUE(fs::exists(prefix / "share/doc/morvek/sysop-guide.md"));

  // With input from /dev/null a question would meet end of file instead of holding up the test.
  // The output goes to a file that is shown only on failure.
  const std::string install = Quote(prefix / "bin/morvek-install") + " " + Quote(Game()) + " >" +
                              Quote(dir_.path() / "game.txt") + " 2>&1 </dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0) << ReadAll(dir_.path() / "game.txt");
  // The game runs the installed programs (an upgrade of the prefix reaches it), through links.
  for (const auto& [name, installed] :
       std::vector<std::pair<const char*, const char*>>{{"morvek", "morvek"},
                                                        {"morvek-door", "morvek-door"},
                                                        {"setup", "morvek-setup"},
                                                        {"morvek-data", "morvek-data"},
                                                        {"morvek-monitor", "morvek-monitor"}}) {
    // The link names the program in the staged prefix. Only "setup" is called something else
    // there.
    EXPECT_EQ(fs::read_symlink(Game() / name), prefix / "bin" / installed) << name;
  }
  EXPECT_EQ(ReadAll(Game() / "LEVELS/castle.dat"),
            ReadAll(kBuild / "content-out/LEVELS/castle.dat"));
  EXPECT_EQ(ReadAll(Game() / "DB/mazes.db").size(), 10 * MazeRecord::kSize);
}

TEST_F(InstallTest, BadArgumentsLayOutNothing) {
  // `message` is a part of the expected output, not the whole of it.
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The limit of 40 counts the closing slash that the install adds. In the fourth case "/" and 35
  // letters make 36; "/n1/" brings node 1 to exactly 40, which fits, but "/n10/" brings node 10 to
  // 41. One node that does not fit is enough to refuse the whole install.
  const std::vector<Case> cases = {
      {{"--nodes", "two"}, "--nodes takes a number"},
      {{"--nodes", "100"}, "--nodes takes a number"},
      {{"--dropfile-dir", "/" + std::string(40, 'd')}, "longer than the 40 characters"},
      {{"--nodes", "10", "--dropfile-dir", "/" + std::string(35, 'd') + "/n%N"},
       "longer than the 40 characters"},
      {{"--content", (dir_.path() / "nothing").string()}, "no compiled content"},
  };
  // The cases share one game directory, which works because each must leave it uncreated;
  // arguments are therefore checked before anything is laid out.
  for (const Case& c : cases) {
    const ScriptResult result = Install(Game(), c.args);
    EXPECT_EQ(result.exit_code, 1) << c.args[0];
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    EXPECT_FALSE(fs::exists(Game())) << c.args[0];
  }
}

}  // namespace
}  // namespace morvek::e2e
