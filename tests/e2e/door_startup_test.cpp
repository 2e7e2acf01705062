// Start-up of `morvek` as a BBS or the sysop runs it: the command line and the files it
// refuses to start without.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace morvek::e2e {
namespace {

// The tests look for these texts with both EXPECT_TRUE and EXPECT_FALSE. They must match the
// program's wording exactly: a changed word fails the first kind, but makes the second pass
// without checking anything.
const char kNoConfig[] = "MORVEK.CFG is missing!  Please run SETUP.EXE before starting game.";
const char kNoDatabase[] =
    "Castle of Morvek databases have not be setup, please reset Castle of Morvek";
const char kUsage[] = "Castle of Morvek supports /L for local mode or RESET to reset game";
const char kNoDropFile[] = "The dropfile could not be found in the specified path";

// A plain substring match, so line breaks or other reports around `part` do not matter. Case does
// matter, and an empty `part` counts as found.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The drop file is written so that the configuration is all that is lacking. The refusal is an
// orderly end with exit code 0, reported on the error output while the caller is sent nothing.
TEST(DoorStartup, MissingConfigurationFile) {
  GameDir dir;
  dir.Remove("MORVEK.CFG");
  dir.WriteDropFile(CallerDropFile());
  const RunResult r = RunMorvekIn(dir);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(Has(r.errors, kNoConfig)) << r.errors;
  EXPECT_EQ(r.caller, "");
}

// Unlike a missing file, a file cut to its first 370 bytes is a fatal error: exit code 1, not 0,
// and still no signal.
TEST(DoorStartup, ConfigurationFileShorterThanARecordIsFatal) {
  GameDir dir;
  dir.Write("MORVEK.CFG", dir.Read("MORVEK.CFG")->substr(0, 370));
  dir.WriteDropFile(CallerDropFile());
  const RunResult r = RunMorvekIn(dir);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(Has(r.errors, "Fatal file error")) << r.errors;
  EXPECT_EQ(r.caller, "");
}

// The same record is put back under a lower-case name. With mazes.db removed as well, the run ends
// at the database report, which shows that it got past the configuration check; no drop file or
// keys are needed.
TEST(DoorStartup, ConfigurationFileNameIsCaseBlind) {
  GameDir dir;
  const std::string record = *dir.Read("MORVEK.CFG");
  dir.Remove("MORVEK.CFG");
  dir.Write("morvek.cfg", record);
  dir.Remove("DB/mazes.db");
  const RunResult r = RunMorvekIn(dir);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(Has(r.errors, kNoConfig));
  EXPECT_TRUE(Has(r.errors, kNoDatabase)) << r.errors;
}

TEST(DoorStartup, LogFilePathCheck) {
  {
    SCOPED_TRACE("a log file in a directory that does not exist");
    GameDir dir;
    // Paths in the configuration use DOS backslashes. The change reaches the program only through
    // WriteConfig, which has to come before the run.
    dir.config.LogFile = Text("NOWHERE\\MORVEK.LOG");
    dir.WriteConfig();
    dir.WriteDropFile(CallerDropFile());
    const RunResult r = RunMorvekIn(dir);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(Has(r.errors, "Invalid logfile path, please run SETUP.EXE to correct")) << r.errors;
    EXPECT_FALSE(Has(r.errors, kNoDatabase));
  }
  {
    SCOPED_TRACE("a new log file in an existing directory passes and is not left behind");
    GameDir dir;
    dir.config.LogFile = Text("DB\\NODE1.LOG");
    dir.WriteConfig();
    // Ends the run soon after the log path check, before a session could write to the log. A
    // NODE1.LOG found afterwards could then only come from the check itself.
    dir.Remove("DB/mazes.db");
    const RunResult r = RunMorvekIn(dir);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(Has(r.errors, kNoDatabase)) << r.errors;
    EXPECT_FALSE(dir.Exists("DB/NODE1.LOG"));
  }
}

// Without mazes.db every mode but reset stops before the drop file or the name is asked for.
TEST(DoorStartup, MissingDatabaseStopsEveryModeButReset) {
  // "/local" is no valid argument, yet it must get the database report and not the usage: the
  // database is checked before the argument is judged. No drop file is written either, so the run
  // without arguments shows that this check comes before the one for the drop file.
  const std::vector<std::vector<std::string>> arg_lists = {{}, {"/L"}, {"/local"}};
  for (const auto& args : arg_lists) {
    SCOPED_TRACE(args.empty() ? "no argument" : args[0]);
    GameDir dir;
    dir.Remove("DB/mazes.db");
    const RunResult r = RunMorvekIn(dir, args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(Has(r.errors, kNoDatabase)) << r.errors;
    EXPECT_TRUE(Has(r.errors, "  ie. MORVEK.EXE RESET"));
    EXPECT_FALSE(Has(r.errors, kNoDropFile));
    EXPECT_FALSE(Has(r.errors, kUsage));
    EXPECT_FALSE(Has(r.errors, "Local Mode"));
    EXPECT_EQ(r.caller, "");
  }
}

// The database stays in place here, since its absence would be reported first and hide the drop
// file message.
TEST(DoorStartup, MissingDropFile) {
  GameDir dir;
  const RunResult r = RunMorvekIn(dir);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(Has(r.errors, kNoDropFile)) << r.errors;
  EXPECT_TRUE(Has(r.errors, "please ensure that you have run the setup program & the path of"));
  EXPECT_TRUE(Has(r.errors, "the dropfile is correct."));
  EXPECT_EQ(r.caller, "");
}

// Near misses of the two valid forms: a longer word, a dash for the slash, no slash, and a slash
// before RESET. Database and drop file are both present, so nothing but the argument can stop the
// run.
TEST(DoorStartup, UnknownArgumentsPrintTheUsage) {
  for (const char* arg : {"/local", "-L", "L", "/RESET"}) {
    SCOPED_TRACE(arg);
    GameDir dir;
    dir.WriteDropFile(CallerDropFile());
    const RunResult r = RunMorvekIn(dir, {arg});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(Has(r.errors, kUsage)) << r.errors;
    EXPECT_EQ(r.caller, "");
  }
}

// Reset mode needs neither mazes.db nor a drop file; answering N leaves the files alone.
TEST(DoorStartup, ResetInAnyCaseAndWithASecondArgument) {
  // The last list shows that the first argument decides: "/L" after RESET does not start a local
  // session, hence the check below that "Local Mode" is absent.
  const std::vector<std::vector<std::string>> arg_lists = {
      {"RESET"}, {"reset"}, {"Reset"}, {"RESET", "/L"}};
  for (const auto& args : arg_lists) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    GameDir dir;
    // Both files are removed beforehand, so finding them absent after the N proves that the
    // refused reset created neither.
    dir.Remove("DB/mazes.db");
    dir.Remove("DB/players.db");
    const RunResult r = RunMorvekIn(dir, args, {Send("", "N")});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(r.timed_out);
    EXPECT_FALSE(Has(r.errors, kNoDatabase)) << r.errors;
    EXPECT_FALSE(Has(r.errors, "Local Mode"));
    EXPECT_FALSE(dir.Exists("DB/mazes.db"));
    EXPECT_FALSE(dir.Exists("DB/players.db"));
    EXPECT_EQ(r.caller, "");
  }
}

// The keys are typed ahead in one go: "Sysop Sam" and CR for the name, CR for the title's [ENTER],
// Q to leave the main menu, and CR for the closing screen. No drop file is written, as local mode
// takes the name from the keyboard.
TEST(DoorStartup, LocalSession) {
  for (const char* arg : {"/L", "/l"}) {
    SCOPED_TRACE(arg);
    GameDir dir;
    // "/L RESET" is a local session: only the first argument counts.
    const RunResult r = RunMorvekIn(dir, {arg, "RESET"}, {Send("", "Sysop Sam\r\rQ\r")});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_FALSE(r.timed_out);
    EXPECT_TRUE(Has(r.errors, "Local Mode ...")) << r.errors;
    EXPECT_FALSE(Has(r.errors, kNoDropFile));
    EXPECT_EQ(r.caller, "") << "a local session sends nothing to the caller's channel";
  }
}

// A lone CR gives an empty name. The program answers with a remark and ends with exit code 0, so
// no further keys are needed.
TEST(DoorStartup, LocalSessionWithAnEmptyName) {
  GameDir dir;
  const RunResult r = RunMorvekIn(dir, {"/L"}, {Send("", "\r")});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(Has(r.errors, "You should learn to type in your name!")) << r.errors;
  EXPECT_EQ(r.caller, "");
}

}  // namespace
}  // namespace morvek::e2e
