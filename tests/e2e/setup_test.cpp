// The built `setup` program, run as a sysop's script would: keys on a pipe, no terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "play/config_record.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

using namespace std::string_literals;

struct Result {
  int exit_code = -1;
  std::string errors;  // what the program wrote to standard error
};

// Runs setup in `dir` with `keys` piped to its standard input, in a new session so that
// it has no controlling terminal to draw on.
Result RunSetupProgram(const std::filesystem::path& dir, const std::string& keys) {
  {
    std::ofstream out(dir / "keys.bin", std::ios::binary);
    out << keys;
  }
  const std::string program = std::string(MORVEK_BIN_DIR) + "/setup";
  const std::string command = "cd '" + dir.string() + "' && cat keys.bin | setsid -w timeout 30 '" +
                              program + "' >out.txt 2>err.txt";
  const int status = std::system(command.c_str());
  Result result;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  std::ifstream err(dir / "err.txt", std::ios::binary);
  result.errors.assign(std::istreambuf_iterator<char>(err), {});
  std::filesystem::remove(dir / "keys.bin");
  return result;
}

ConfigRecord ReadConfig(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(bytes.size(), ConfigRecord::kSize);
  std::array<std::uint8_t, ConfigRecord::kSize> record{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), record.size()), record.begin());
  return DecodeConfig(record);
}

TEST(SetupProgramTest, ScriptedKeysCreateAndEditTheConfiguration) {
  testing::TempGameDir dir;
  const std::string clear(30, '\b');
  // Edit the name, move down with the keypad digit and with the Down-arrow key value
  // pair, edit the moves per day, leave and save.
  const std::string keys =
      "\r" + clear + "Bob\r" + "2" + "\0P"s + "\r" + clear + "250\r" + "\033" + "Y";
  const Result result = RunSetupProgram(dir.path(), keys);
  ASSERT_EQ(result.exit_code, 0) << result.errors;

  const ConfigRecord config = ReadConfig(dir.path() / "morvek.cfg");
  EXPECT_EQ(config.SysopName.view(), "Bob");
  EXPECT_EQ(config.MovesPerDay, 250);
  EXPECT_EQ(config.StartingCash, 500);
  const std::string game_dir = std::filesystem::canonical(dir.path()).string() + "/";
  const std::string base = game_dir.size() > 30 ? "./" : game_dir;
  EXPECT_EQ(config.DatabasePath.view(), base + "DB/");
  EXPECT_EQ(config.MonsterPath.view(), base + "MONSTER/");
}

TEST(SetupProgramTest, KeysThatEndEarlyEndTheProgramWithoutSaving) {
  testing::TempGameDir dir;
  const ConfigRecord before = DefaultConfig();
  const auto bytes = EncodeConfig(before);
  dir.WriteFile("morvek.cfg", std::string(bytes.begin(), bytes.end()));
  const Result result = RunSetupProgram(dir.path(), "\r" + std::string(30, '\b') + "Bob");
  EXPECT_EQ(result.exit_code, 1) << result.errors;
  EXPECT_EQ(ReadConfig(dir.path() / "morvek.cfg").SysopName.view(), "The Sysop");
}

TEST(SetupProgramTest, DamagedConfigurationIsAFileError) {
  testing::TempGameDir dir;
  dir.WriteFile("morvek.cfg", std::string(10, 'x'));
  const Result result = RunSetupProgram(dir.path(), "\033Y");
  EXPECT_EQ(result.exit_code, 1) << result.errors;
  EXPECT_NE(result.errors.find("File error"), std::string::npos) << result.errors;
}

}  // namespace
}  // namespace morvek
