// The program around the editor: the installation guard, creating MORVEK.CFG with the
// directories derived from the game's directory, and file errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>

#include "setup/setup.h"
#include "support/fake_platform.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

using testing::FakePlatform;
using testing::LocalRow;
using testing::TempGameDir;

// Leaves the editor; the N or Y typed after it answers whether to save.
const std::string kEsc = "\033";

// The size check does not stop the test, so the copy takes the shorter of the two lengths and the
// rest of the record stays zero; a short file is reported without reading past its end.
ConfigRecord Decode(const std::string& bytes) {
  std::array<std::uint8_t, ConfigRecord::kSize> record{};
  EXPECT_EQ(bytes.size(), record.size());
  std::copy_n(bytes.begin(), std::min(bytes.size(), record.size()), record.begin());
  return DecodeConfig(record);
}

std::string Bytes(const ConfigRecord& c) {
  const auto bytes = EncodeConfig(c);
  return std::string(bytes.begin(), bytes.end());
}

class SetupRunTest : public ::testing::Test {
 protected:
  // Every call replaces the platform, so the screen and notices belong to the latest run while
  // files in dir_ carry over between runs. The current directory is only text handed to RunSetup:
  // paths are derived from it, yet the configuration is created in the temporary directory.
  int Run(const std::string& keys, const std::string& current_directory = "/games/morvek",
          const std::string& search_path = "") {
    platform_ = std::make_unique<FakePlatform>();
    platform_->fake_keyboard().Type(keys);
    return RunSetup(*platform_, {search_path, current_directory});
  }
  const std::vector<std::string>& Notices() const { return platform_->fake_console().notices(); }

  // Members go in reverse order, so the platform is destroyed before the directory.
  TempGameDir dir_;
  std::unique_ptr<FakePlatform> platform_;
};

TEST_F(SetupRunTest, FirstRunCreatesTheDefaultsEvenWhenNotSaved) {
  ASSERT_EQ(Run(kEsc + "N"), 0);
  const std::string bytes = dir_.ReadFile("morvek.cfg").value();
  // Only the four paths differ from the built-in defaults; comparing encoded bytes covers the
  // other fields too.
  ConfigRecord expected = DefaultConfig();
  expected.DatabasePath = Text("/games/morvek/DB/");
  expected.AnsiPath = Text("/games/morvek/ANSI/");
  expected.LevelPath = Text("/games/morvek/LEVELS/");
  expected.MonsterPath = Text("/games/morvek/MONSTER/");
  EXPECT_EQ(bytes, Bytes(expected));
  // The path is stored behind a length byte: /games/morvek/DB/ has 17 characters, 0x11, so 18
  // bytes are compared.
  EXPECT_EQ(bytes.substr(ConfigRecord::kDatabasePathOffset, 18), "\x11/games/morvek/DB/");
  EXPECT_EQ(Decode(bytes).CastleName.view(), "The Castle");
  EXPECT_EQ(Decode(bytes).TitleScreenCount, 2);
}

TEST_F(SetupRunTest, DerivedDirectoriesStartFromTheGameDirectoryOrDot) {
  const std::string dir30 = "/" + std::string(28, 'a');  // 30 with its separator
  const std::string dir31 = "/" + std::string(29, 'a');
  struct Case {
    std::string current_directory;
    std::string base;
  };
  // A separator is added only where it is missing, and a base of more than 30 characters with its
  // separator falls back to ./ as for dir31.
  const Case cases[] = {
      {"/games/morvek", "/games/morvek/"},
      {"/games/morvek/", "/games/morvek/"},
      {"/", "/"},
      {dir30, dir30 + "/"},
      {dir31, "./"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current_directory);
    // Paths are set only when the file is created, so without the removal each later case would
    // read the first case's directories.
    std::filesystem::remove("morvek.cfg");
    ASSERT_EQ(Run(kEsc + "N", c.current_directory), 0);
    const ConfigRecord saved = Decode(dir_.ReadFile("morvek.cfg").value());
    EXPECT_EQ(saved.DatabasePath.view(), c.base + "DB/");
    EXPECT_EQ(saved.AnsiPath.view(), c.base + "ANSI/");
    EXPECT_EQ(saved.LevelPath.view(), c.base + "LEVELS/");
    EXPECT_EQ(saved.MonsterPath.view(), c.base + "MONSTER/");
  }
}

TEST_F(SetupRunTest, DirectoriesAreDerivedOnlyWhenTheFileIsCreated) {
  ASSERT_EQ(Run(kEsc + "N", "/first"), 0);
  // Saving from another directory must keep the stored /first paths.
  ASSERT_EQ(Run(kEsc + "Y", "/second"), 0);
  EXPECT_EQ(Decode(dir_.ReadFile("morvek.cfg").value()).DatabasePath.view(), "/first/DB/");
}

TEST_F(SetupRunTest, UnknownCurrentDirectoryEndsAfterTheDefaultsAreWritten) {
  // An empty directory leads to a message and not to a failure: the result is 0, and the file
  // holds the plain defaults without derived paths.
  ASSERT_EQ(Run(kEsc + "Y", ""), 0);
  EXPECT_EQ(LocalRow(platform_->screen(), 1), "Invalid Current Path");
  EXPECT_EQ(LocalRow(platform_->screen(), 2), "This should never happen ...  Contact programmers!");
  EXPECT_EQ(dir_.ReadFile("morvek.cfg").value(), Bytes(DefaultConfig()));
  EXPECT_GT(platform_->fake_keyboard().input().Pending(), 0u);  // the editor never ran
}

TEST_F(SetupRunTest, InstallationGuardStopsBeforeAnyFile) {
  // An empty file is enough, as its presence alone triggers the guard.
  dir_.WriteFile("install.not", "");
  ASSERT_EQ(Run(kEsc + "Y"), 0);
  EXPECT_EQ(LocalRow(platform_->screen(), 1),
            "Please run INSTALL.BAT before you continue with SETUP.EXE");
  EXPECT_FALSE(dir_.ReadFile("morvek.cfg").has_value());
}

TEST_F(SetupRunTest, FileErrorsAreReportedWithTheirNumber) {
  struct Case {
    const char* name;
    void (*arrange)(const TempGameDir&);
  };
  // An existing empty file counts as damaged and not as a first run, so it is an error too.
  const Case cases[] = {
      {"file shorter than a record",
       [](const TempGameDir& d) { d.WriteFile("morvek.cfg", std::string(100, 'x')); }},
      {"empty file", [](const TempGameDir& d) { d.WriteFile("morvek.cfg", ""); }},
      {"file not whole records",
       [](const TempGameDir& d) { d.WriteFile("morvek.cfg", std::string(400, 'x')); }},
      {"a directory in its place",
       [](const TempGameDir& d) { std::filesystem::create_directory(d.path() / "morvek.cfg"); }},
      {"cannot be created",
       [](const TempGameDir& d) {
         // The link points into a directory that does not exist, so opening finds nothing and
         // creating fails, for root as well.
         std::filesystem::create_symlink(d.path() / "missing" / "morvek.cfg",
                                         d.path() / "morvek.cfg");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory per case keeps one case's damaged file away from the next.
    TempGameDir dir;
    c.arrange(dir);
    EXPECT_NE(Run(kEsc + "Y"), 0);
    ASSERT_EQ(Notices().size(), 1u);
    // rfind limited to position 0 is a prefix test.
    EXPECT_EQ(Notices()[0].rfind("File error ", 0), 0u) << Notices()[0];
    EXPECT_EQ(LocalRow(platform_->screen(), 1), Notices()[0]);
  }
}

// Permission bits do not stop root; these cases need an ordinary user.
bool PermissionsApply() { return geteuid() != 0; }

TEST_F(SetupRunTest, ReadOnlyFileCanBeViewedButNotSaved) {
  if (!PermissionsApply()) GTEST_SKIP() << "running as root";
  const std::string original = Bytes(DefaultConfig());
  dir_.WriteFile("morvek.cfg", original);
  chmod("morvek.cfg", 0444);
  EXPECT_EQ(Run(kEsc + "N"), 0);
  // Edits a field and answers Y; this run must fail although the viewing run before it succeeded
  // on the same file.
  EXPECT_NE(Run("\rBob\r" + kEsc + "Y"), 0);
  EXPECT_EQ(dir_.ReadFile("morvek.cfg").value(), original);
  ASSERT_EQ(Notices().size(), 1u);
  EXPECT_NE(Notices()[0].find(std::to_string(EACCES)), std::string::npos);
}

TEST_F(SetupRunTest, ReadOnlyDirectoryIsReported) {
  if (!PermissionsApply()) GTEST_SKIP() << "running as root";
  chmod(dir_.path().c_str(), 0555);
  EXPECT_NE(Run(kEsc + "Y"), 0);
  // Write permission returns before the fixture is torn down.
  chmod(dir_.path().c_str(), 0755);
  EXPECT_EQ(Notices().size(), 1u);
}

TEST(SetupGameDirectoryTest, FullPathsAreCleanedAgainstTheCurrentDirectory) {
  struct Case {
    const char* name;
    const char* current;
    std::string expected;
  };
  // Extra .. steps stop at the root, an absolute name ignores the current directory, and an
  // unknown current directory leaves the name relative.
  const Case cases[] = {
      {"MORVEK.CFG", "/games/morvek", "/games/morvek/MORVEK.CFG"},
      {"MORVEK.CFG", "/", "/MORVEK.CFG"},
      {"./bin/../MORVEK.CFG", "/games", "/games/MORVEK.CFG"},
      {"../../../MORVEK.CFG", "/a", "/MORVEK.CFG"},
      {"/opt//morvek/./MORVEK.CFG", "/games", "/opt/morvek/MORVEK.CFG"},
      {"MORVEK.CFG", "", "MORVEK.CFG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in " + c.current);
    EXPECT_EQ(ExpandFullPath(c.name, c.current), c.expected);
  }
}

TEST(SetupGameDirectoryTest, SearchGoesOnAlongThePath) {
  TempGameDir dir;
  dir.WriteFile("other/MORVEK.CFG", "");
  const std::string cwd = dir.path().string();
  auto files = MakePosixFiles();
  using Outcome = GameDirectorySearch::Outcome;

  // The missing directory and the empty entry between the colons do not end the search.
  GameDirectorySearch found =
      FindGameDirectory(*files, {"/nonexistent::" + cwd + "/other", cwd}, "MORVEK.CFG");
  EXPECT_EQ(found.outcome, Outcome::kFound);
  EXPECT_EQ(found.directory, cwd + "/other/");

  // The relative entry is looked up from the process's own directory, but the result is expanded
  // against the /games passed in.
  found = FindGameDirectory(*files, {"db:other", "/games"}, "MORVEK.CFG");
  EXPECT_EQ(found.outcome, Outcome::kFound);
  EXPECT_EQ(found.directory, "/games/other/");

  EXPECT_EQ(FindGameDirectory(*files, {"/nonexistent:db", cwd}, "MORVEK.CFG").outcome,
            Outcome::kNotFound);
  EXPECT_EQ(FindGameDirectory(*files, {"", cwd}, "MORVEK.CFG").outcome, Outcome::kNotFound);

  dir.WriteFile("morvek.cfg", "");  // the current directory comes first, in any case
  found = FindGameDirectory(*files, {cwd + "/other", cwd}, "MORVEK.CFG");
  EXPECT_EQ(found.directory, cwd + "/");
}

TEST(SetupGameDirectoryTest, BaseOfTheDataDirectories) {
  EXPECT_EQ(DataDirectoryBase(std::string(30, 'a')).str(), std::string(30, 'a'));
  EXPECT_EQ(DataDirectoryBase(std::string(31, 'a')).str(), "./");
}

}  // namespace
}  // namespace morvek
