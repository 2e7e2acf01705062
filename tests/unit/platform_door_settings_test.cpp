// The door host's settings file: its values, the defaults, and a damaged file named by line.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/door_settings.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

TEST(DoorSettings, ReadsEveryLoginSetting) {
  const DoorSettings s = ParseDoorSettings(
      "# a sysop's file\n"
      "[login]\n"
      "trusted = [\"192.168.1.0/24\", \"2001:db8::/32\", \"127.0.0.1\"]\n"
      "new_accounts_per_hour = 0\n"
      "approve_new_accounts = true\n",
      "door.toml");
  EXPECT_EQ(s.trusted.size(), 3u);
  EXPECT_TRUE(s.Trusts("192.168.1.9"));
  EXPECT_TRUE(s.Trusts("2001:db8::7"));
  EXPECT_TRUE(s.Trusts("127.0.0.1"));
  EXPECT_FALSE(s.Trusts("127.0.0.2"));
  // Text that is no address at all is answered with false, not with an error.
  EXPECT_FALSE(s.Trusts("unknown"));
  EXPECT_EQ(s.new_accounts_per_hour, 0);
  EXPECT_TRUE(s.approve_new_accounts);
}

TEST(DoorSettings, TheGameCodeOfLinksIsTheSysopsAndNamedInAnyCase) {
  const DoorSettings s = ParseDoorSettings("[rlogin]\ngame_code = \"Castle_2\"\n", "door.toml");
  EXPECT_TRUE(s.IsGameCode("CASTLE_2"));
  EXPECT_TRUE(s.IsGameCode("castle_2"));
  EXPECT_FALSE(s.IsGameCode("CASTLE"));
  // Naming a code replaces the default: MORVEK matches a DoorSettings that read nothing, as the
  // next line shows, but not one whose file says Castle_2.
  EXPECT_FALSE(s.IsGameCode("MORVEK"));
  EXPECT_TRUE(DoorSettings().IsGameCode("morvek"));
}

TEST(DoorSettings, NoFileAndTheShippedFileAreTheDefaults) {
  testing::TempGameDir dir;
  const auto files = MakePosixFiles();
  std::ifstream shipped(std::string(MORVEK_SOURCE_DIR) + "/packaging/door.toml");
  // A file that failed to open would leave text empty, and the loop would then check empty text
  // instead of the shipped settings.
  ASSERT_TRUE(shipped.good());
  const std::string text{std::istreambuf_iterator<char>(shipped), {}};
  // Both results go through the same checks, so a default changed in the code or in the shipped
  // file alone fails here.
  for (const DoorSettings& s : {ReadDoorSettings(*files, "door.toml"), ParseDoorSettings(text, "door.toml")}) {
    EXPECT_TRUE(s.trusted.empty()) << "no address is trusted unless the sysop says so";
    EXPECT_EQ(s.new_accounts_per_hour, 3);
    EXPECT_FALSE(s.approve_new_accounts);
    EXPECT_EQ(s.game_code, "MORVEK");
  }
}

TEST(DoorSettings, ADamagedFileNamesTheLine) {
  const struct {
    const char* text;
    const char* line;
    const char* says;
  } cases[] = {
      {"[login]\nnew_accounts_per_hour = -1\n", "line 2 ", "new_accounts_per_hour"},
      {"[login]\n\nnew_accounts_per_hour = 3.5\n", "line 3 ", "new_accounts_per_hour"},
      {"[login]\nnew_accounts_per_hour = 3601\n", "line 2 ", "3600"},
      {"[login]\napprove_new_accounts = 1\n", "line 2 ", "true or false"},
      {"[login]\ntrusted = \"10.0.0.0/8\"\n", "line 2 ", "list"},
      {"[login]\ntrusted = [\n  \"10.0.0.0/8\",\n  \"10.0.0.0/33\",\n]\n", "line 4 ", "networks"},
      {"[login]\naprove_new_accounts = true\n", "line 2 ", "aprove_new_accounts"},
      {"[logon]\n", "line 1 ", "[logon]"},
      {"[login]\nnew_accounts_per_hour = \n", "line 2 ", ""},
      {"login = 3\n", "line 1 ", "[login]"},
      {"[rlogin]\ngame_code = \"\"\n", "line 2 ", "game_code"},
      {"[rlogin]\ngame_code = \"MOR VEK\"\n", "line 2 ", "game_code"},
      {"[rlogin]\ngame_code = \"ABCDEFGHIJKLMNOPQ\"\n", "line 2 ", "16"},
      {"[rlogin]\ngame_code = 7\n", "line 2 ", "game_code"},
      {"[rlogin]\ngamecode = \"MORVEK\"\n", "line 2 ", "gamecode"},
  };
  for (const auto& c : cases) {
    try {
      // The path is just a label here, since the text is passed in; the handler below checks that
      // it comes back in the error.
      ParseDoorSettings(c.text, "/srv/morvek/door.toml");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const FileError& e) {
      EXPECT_EQ(e.path, "/srv/morvek/door.toml");
      EXPECT_NE(e.operation.find(c.line), std::string::npos) << c.text << e.operation;
      EXPECT_NE(e.operation.find(c.says), std::string::npos) << c.text << e.operation;
    }
  }
}

}  // namespace
}  // namespace morvek
