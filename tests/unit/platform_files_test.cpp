/*
 * Runs the POSIX implementation of Files against a real directory: finding names, reading,
 * replacing, appending, creating and removing files, then splitting and joining text lines and
 * wording an error. The fixture moves the process into a fresh directory, so relative names land
 * there. Tests mostly call files_ with DOS-style names and check the outcome with std::filesystem,
 * streams or system calls, so the code under test does not vouch for itself. The current directory
 * belongs to the whole process, so fixture tests cannot run side by side in one process.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace morvek {
namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh temporary directory, as the game runs in its game directory.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the move below, because TearDown needs a directory to go back to.
    old_dir_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "morvek-files-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern has to be a writable string and dir_ can
    // be set from it only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::current_path(dir_);
    files_ = MakePosixFiles();
  }
  void TearDown() override {
    // Leave before deleting: a process whose current directory is gone would fail the next SetUp
    // when it asks for its path.
    fs::current_path(old_dir_);
    fs::remove_all(dir_);
  }

  // The temporary stream is flushed and closed at the end of its statement, so the content is on
  // hand for the next call. An existing file is overwritten.
  static void Make(const fs::path& p, const std::string& content) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  // A file that cannot be opened reads as an empty string, so an expectation of empty content
  // would not prove that the file exists.
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path old_dir_, dir_;
  std::unique_ptr<Files> files_;
};

TEST_F(FilesTest, DosPathsBecomeHostPaths) {
  struct Case {
    const char* dos;
    const char* host;
  };
  const Case cases[] = {
      {"C:\\RA\\NODE1\\", "/RA/NODE1/"},
      {"c:\\ra\\node1\\DORINFO1.DEF", "/ra/node1/DORINFO1.DEF"},
      {"DATA\\players.db", "DATA/players.db"},
      {".\\ANSI\\title1.ans", "./ANSI/title1.ans"},
      {"D:LOG.TXT", "LOG.TXT"},
      {"/srv/bbs/morvek/", "/srv/bbs/morvek/"},
      {"players.db", "players.db"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(files_->HostPath(c.dos), c.host) << c.dos;
}

TEST_F(FilesTest, LookupIgnoresCaseOfFilesAndDirectories) {
  Make("Levels/level1.dat", "monsters");
  Make("morvek.cfg", "cfg");
  EXPECT_EQ(files_->HostPath("LEVELS\\LEVEL1.DAT"), "Levels/level1.dat");
  EXPECT_EQ(files_->HostPath("MORVEK.CFG"), "morvek.cfg");
  EXPECT_TRUE(files_->Exists("MORVEK.CFG"));
  EXPECT_EQ(files_->ReadAll("levels\\LEVEL1.dat").value(), "monsters");
  // An absolute name is matched part by part too: LEVELS and Level1.Dat take the spelling found on
  // disk.
  const std::string absolute = (dir_ / "LEVELS" / "Level1.Dat").string();
  EXPECT_EQ(files_->HostPath(absolute), (dir_ / "Levels" / "level1.dat").string());
}

TEST_F(FilesTest, ExactSpellingWinsAndNewFilesKeepTheGamesSpelling) {
  // Needs a file system that tells case apart; on another, the second Make would overwrite the
  // first.
  Make("Data/news.db", "lower");
  Make("Data/NEWS.DB", "upper");
  EXPECT_EQ(files_->ReadAll("DATA\\NEWS.DB").value(), "upper");
  EXPECT_EQ(files_->ReadAll("DATA\\news.db").value(), "lower");
  // Of two case-blind matches and no exact one, the choice is stable.
  EXPECT_EQ(files_->HostPath("DATA\\News.Db"), "Data/NEWS.DB");

  // The directory exists, so DATA is mapped to Data; the file does not, so its name is kept as
  // given.
  files_->WriteAll("DATA\\ranking.ans", "r");
  EXPECT_EQ(Slurp("Data/ranking.ans"), "r");
}

TEST_F(FilesTest, AppendIntoMissingDirectoryIsAFileError) {
  try {
    files_->Append("NOWHERE\\log.txt", "line\r\n");
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.error_number, ENOENT);
    // The error carries the host form of the path, not the DOS name that was passed in.
    EXPECT_EQ(e.path, "NOWHERE/log.txt");
  }
}

TEST_F(FilesTest, ExistsOnlyForReadableFiles) {
  Make("here.txt", "");
  fs::create_directory("adir");
  EXPECT_TRUE(files_->Exists("HERE.TXT"));
  EXPECT_FALSE(files_->Exists("missing.txt"));
  EXPECT_FALSE(files_->Exists("adir"));
  // A plain file used as a directory counts as absence, not as an error.
  EXPECT_FALSE(files_->Exists("here.txt\\inside"));
}

TEST_F(FilesTest, ReadAllTellsAbsenceFromFailure) {
  Make("plain", "");
  // nullopt covers a missing file, a missing directory and a file standing where a directory is
  // needed. An empty file gives an empty string instead, so callers can tell the two apart.
  EXPECT_EQ(files_->ReadAll("missing"), std::nullopt);
  EXPECT_EQ(files_->ReadAll("missing\\below"), std::nullopt);
  EXPECT_EQ(files_->ReadAll("plain\\below"), std::nullopt);
  EXPECT_EQ(files_->ReadAll("plain").value(), "");
  fs::create_directory("adir");
  try {
    files_->ReadAll("adir");
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.error_number, EISDIR);
  }
  // Long enough that a reader which stopped after one modest buffer would return it cut short.
  const std::string big(200000, 'x');
  Make("big", big);
  EXPECT_EQ(files_->ReadAll("big").value(), big);
}

TEST_F(FilesTest, WriteAllReplacesThroughARename) {
  Make("ranking.ans", "old content");
  // A mode unlike the common 0644 shows that the replacement takes over the old file's permissions
  // instead of the usual ones for new files.
  fs::permissions("ranking.ans", fs::perms(0640));
  struct stat before;
  ASSERT_EQ(stat("ranking.ans", &before), 0);
  // A reader that opened the old file keeps reading the old file whole.
  const int reader = open("ranking.ans", O_RDONLY);
  ASSERT_GE(reader, 0);

  files_->WriteAll("RANKING.ANS", "new");

  struct stat after;
  ASSERT_EQ(stat("ranking.ans", &after), 0);
  // A different inode proves that a new file took the name; writing into the old one would have
  // kept the number.
  EXPECT_NE(before.st_ino, after.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(Slurp("ranking.ans"), "new");
  char buffer[32] = {};
  // "old content" is 11 bytes, so the open descriptor still sees the old file in full after the
  // name has moved on.
  EXPECT_EQ(read(reader, buffer, sizeof buffer), 11);
  close(reader);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1) << "no temporary file left behind";

  // A writer killed before its rename left its temporary file; the next write removes it
  // once it is a minute old, but not one of a writer still running, nor an unrelated file.
  const pid_t dead = fork();
  ASSERT_GE(dead, 0);
  // _exit leaves at once, so the child runs no test cleanup on the directory it shares with the
  // parent.
  if (dead == 0) _exit(0);
  // Reaping matters: until it is waited for, an ended child keeps its process number and could
  // still pass for a running one.
  waitpid(dead, nullptr, 0);
  const std::string dead_temp = "ranking.ans.~" + std::to_string(dead) + "-1";
  const std::string fresh_temp = "ranking.ans.~" + std::to_string(dead) + "-2";
  // The parent of the test process serves as a writer that is running but is not this process.
  const std::string live_temp = "ranking.ans.~" + std::to_string(getppid()) + "-1";
  for (const std::string& name :
       {dead_temp, fresh_temp, live_temp, std::string("ranking.ans.~notes")}) {
    Make(name, "half");
    // Three files are made two minutes old. Of the four, just dead_temp has a dead owner, enough
    // age and a name of the form number-number; each of the others lacks one of these and has to
    // survive the write below.
    if (name != fresh_temp) {
      fs::last_write_time(name, fs::file_time_type::clock::now() - std::chrono::minutes(2));
    }
  }
  files_->WriteAll("ranking.ans", "newer");
  EXPECT_FALSE(fs::exists(dead_temp));
  EXPECT_TRUE(fs::exists(fresh_temp));
  EXPECT_TRUE(fs::exists(live_temp));
  EXPECT_TRUE(fs::exists("ranking.ans.~notes"));
  EXPECT_EQ(Slurp("ranking.ans"), "newer");

  try {
    files_->WriteAll("NOWHERE\\x", "y");
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_EQ(e.error_number, ENOENT);
  }
}

// A file that lives in another directory behind a link (the rankings of a game directory
// whose ANSI/ the game may not write): the write lands in the link's file, beside it, and
// the link stays a link.
TEST_F(FilesTest, WriteAllThroughALinkWritesTheLinksFile) {
  // A relative target is resolved from the link's own directory: ../DB/ranking.ans inside ANSI
  // means DB/ranking.ans.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // (link, what it names)
    const char* written;                                      // the name the content lands in
  };
  const Case cases[] = {
      {"relative", {{"ANSI/ranking.ans", "../DB/ranking.ans"}}, "DB/ranking.ans"},
      {"absolute", {{"ANSI/ranking.ans", "@/DB/ranking.ans"}}, "DB/ranking.ans"},
      {"a chain", {{"ANSI/ranking.ans", "../LINKS/r"}, {"LINKS/r", "../DB/ranking.ans"}},
       "DB/ranking.ans"},
      {"to nothing yet", {{"ANSI/ranking.ans", "../DB/new.ans"}}, "DB/new.ans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its directories anew and removes them at the end, since create_symlink
    // fails if an earlier link still has the name.
    for (const char* d : {"ANSI", "DB", "LINKS"}) fs::create_directories(d);
    Make("DB/ranking.ans", "old");
    for (const auto& [link, target] : c.links) {
      // A leading @ stands for the test directory, whose name is not known until SetUp:
      // @/DB/ranking.ans becomes dir_ followed by /DB/ranking.ans.
      const std::string to = target[0] == '@' ? dir_.string() + target.substr(1) : target;
      fs::create_symlink(to, link);
    }
    // The upper-case name has to find the link even when its target does not exist yet, as in the
    // last case; otherwise a separate RANKING.ANS would appear beside it.
    files_->WriteAll("ANSI\\RANKING.ANS", "new");
    EXPECT_TRUE(fs::is_symlink("ANSI/ranking.ans"));
    EXPECT_EQ(Slurp(c.written), "new");
    EXPECT_EQ(Slurp("ANSI/ranking.ans"), "new");
    for (const char* d : {"ANSI", "DB", "LINKS"}) {
      for (const auto& e : fs::directory_iterator(d)) {
        // Temporary names contain ".~". Looking in all three directories catches one left beside
        // the link as well as one left beside its target.
        EXPECT_EQ(e.path().filename().string().find(".~"), std::string::npos) << e.path();
      }
      fs::remove_all(d);
    }
  }
}

TEST_F(FilesTest, AppendCreatesAndAppends) {
  files_->Append("morvek.log", "one\r\n");
  files_->Append("MORVEK.LOG", "two\r\n");
  EXPECT_EQ(Slurp("morvek.log"), "one\r\ntwo\r\n");
}

TEST_F(FilesTest, RemoveAndTryCreate) {
  files_->Remove("missing");  // not an error
  Make("keep.log", "history");
  // True means that the file is there to use, not that this call made it: keep.log existed before.
  EXPECT_TRUE(files_->TryCreate("KEEP.LOG"));
  EXPECT_EQ(Slurp("keep.log"), "history") << "an existing file is not emptied";
  EXPECT_TRUE(files_->TryCreate("fresh.log"));
  EXPECT_TRUE(fs::exists("fresh.log"));
  // A file that cannot be created is reported by false, where Append and WriteAll throw.
  EXPECT_FALSE(files_->TryCreate("NOWHERE\\x.log"));
  files_->Remove("FRESH.LOG");
  EXPECT_FALSE(fs::exists("fresh.log"));
  fs::create_directory("adir");
  EXPECT_THROW(files_->Remove("adir"), FileError);
}

TEST(TextLinesTest, EveryLineEndIsAccepted) {
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  };
  // Only \r\n counts as a single end. In a\n\rb the two characters end two lines, which gives the
  // blank one between. A lone \r\n is one empty line, no content is no lines, and a last line
  // without an end is kept.
  const Case cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"", {}},
      {"no end", {"no end"}},
  };
  std::string pattern = (fs::temp_directory_path() / "morvek-lines-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path file = fs::path(pattern) / "t.txt";
  auto files = MakePosixFiles();
  for (const Case& c : cases) {
    // Opening the stream truncates the file, so one name serves each case in turn.
    std::ofstream(file, std::ios::binary) << c.content;
    EXPECT_EQ(ReadTextLines(*files, file.string()).value(), c.lines) << c.content;
  }
  EXPECT_EQ(ReadTextLines(*files, (fs::path(pattern) / "none").string()), std::nullopt);
  fs::remove_all(pattern);

  // The last line gets its end too, so joining no lines gives no bytes rather than a lone line
  // end.
  EXPECT_EQ(JoinCrLf({"a", "", "b"}), "a\r\n\r\nb\r\n");
  EXPECT_EQ(JoinCrLf({}), "");
}

TEST(FileErrorTest, MessageNamesNumberOperationAndPath) {
  // ENOENT is 2 on Linux, and neither the operation nor the path contains that digit.
  const FileError e{ENOENT, "open", "db/players.db"};
  const std::string m = e.Message();
  EXPECT_NE(m.find("2"), std::string::npos);
  EXPECT_NE(m.find("open"), std::string::npos);
  EXPECT_NE(m.find("db/players.db"), std::string::npos);
}

}  // namespace
}  // namespace morvek
