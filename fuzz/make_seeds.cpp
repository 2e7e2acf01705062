// morvek_fuzz_seeds OUT_DIR: writes the seed corpus of every fuzz target into OUT_DIR/<target>/.
// The seeds are the prepared world's own files and a few inputs made here, each a way into the
// code that the mutations start from.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_world.h"
#include "game_file.h"
#include "play/config_record.h"
#include "shops/vend_record.h"
#include "support/game_fixture.h"

namespace {

namespace fs = std::filesystem;
using morvek::fuzz::PreparedFile;

// Set once by main before the first Seed call; Seed puts every target's folder under it.
fs::path out;

// Binary mode keeps each "\r\n" and control byte as given, and trunc replaces a seed of the same
// name left by an earlier run.
void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
  fs::create_directories(out / target);
  std::ofstream file(out / target / name, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ConfigBytes(const morvek::ConfigRecord& config) {
  const auto bytes = morvek::EncodeConfig(config);
  return std::string(bytes.begin(), bytes.end());
}

// One record of vending.db. Each argument is narrowed to a byte, so it has to lie in 0 to 255;
// joining several results gives a file of several machines.
std::string Machine(int level, int x, int y, int kind) {
  const auto bytes =
      morvek::EncodeVendingMachine({static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(x),
                                    static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(kind)});
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace morvek;
  if (argc != 2) {
    std::fprintf(stderr, "usage: morvek_fuzz_seeds OUT_DIR\n");
    return 2;
  }
  // Made absolute before PrepareWorld changes the current directory; a relative OUT_DIR would
  // otherwise end up inside the world.
  out = fs::absolute(argv[1]);
  fuzz::PrepareWorld();

  // The first byte picks the caller: bit 0 set is the known one, clear the newcomer. The zero byte
  // needs the counted constructor, because a "\0" literal would convert to an empty string.
  const std::string known = "\x01", fresh = std::string(1, '\0');
  Seed("session_keys", "tour", known + fuzz::CastleTour());
  Seed("session_keys", "create", fresh + "x\rpmerlin\r\rm\r\r8\r\r6\r\r2\r\rqyn\r");
  Seed("session_keys", "create-fighter", fresh + "x\rpconan\r\rf\r\r4\r\ro\r\r\rqyy\r\r");
  // The squares around the store (fuzz_world.cpp): gatekeeper north, machine south, trap and
  // key west, a tent and another trap beyond.
  Seed("session_keys", "gatekeeper", known + "x\rp\r\r\r8\r\ra\r\ra\r\ra\r\ra\r\r\r\rqyn\r");
  // 2 steps south onto the machine and v starts its SquareAction. The later 8 steps off again
  // before q, since QuitInMaze refuses sleep on a machine's square.
  Seed("session_keys", "machine", known + "x\rp\r\r\r2\r\rvu1\rb1\r\ri1\r\rlq\r8\r\rqyn\r");
  Seed("session_keys", "trap-key-tent",
       known + "x\rp\r\r\r4\r\r\r\r4\r\r\r\r8\r\r6\r\r\r\ruy\r\rqyn\r");
  // 3 sets both bits: the known caller, typing as the sysop at the local keyboard.
  Seed("session_keys", "sysop-tour", "\x03" + fuzz::CastleTour());
  Seed("session_keys", "menu", known + "x\rs\r\ri\r\r\rc\r\r82228\rq\r");
  Seed("session_keys", "store", known + "x\rp\r\r\re\r\rb1\r\rs1\r\rl\rq\r\rqyn\r");

  Seed("screen_file", "plain", "Hello there\r\nSecond line\r\n");
  Seed("screen_file", "colours", "\x1b[2J\x1b[1;33;44mYellow\x1b[0m \x1b[5;31mblink\x1b[0m\r\n");
  Seed("screen_file", "moves", "\x1b[10;20Hhere\x1b[3A\x1b[2Cup\x1b[s\x1b[1;1H\x1b[K\x1b[u\x1b[1B");
  // Fifty lines are more than the 22 that the screen_file target passes to ShowTextFile, so the
  // page pause is reached.
  std::string pages;
  for (int i = 1; i <= 50; ++i) pages += "Line " + std::to_string(i) + "\r\n";
  Seed("screen_file", "pages", pages);
  Seed("screen_file", "title", PreparedFile("ansi/title1.ans"));
  Seed("screen_file", "store", PreparedFile("ansi/genstore.ans"));

  Seed("colour_layer", "title", std::string(1, '\0') + PreparedFile("ansi/title1.ans"));
  Seed("colour_layer", "store_in_pieces", "\x03" + PreparedFile("ansi/genstore.ans"));
  // The literals are split after "\x1b" where a 7 or 8C follows, because a hex escape takes in
  // every hex digit after it.
  Seed("colour_layer", "sequences", std::string(1, '\x02') +
                                        "\x1b[0m\x1b[2J\x1b[H\x1b[36mA\x1b[38;5;40mB\x1b[K\r\n"
                                        "\x1b[?25l\x1b" "7\x1b[0m\x1b" "8C\x1bMD\x1b[0;1;33;44mE");

  Seed("drop_file", "remote", fuzz::DropFileFor(fuzz::kKnownCaller));
  Seed("drop_file", "local",
       "Home BBS\r\nSam\r\nSysop\r\nCOM0\r\n0 "
       "BAUD,N,8,1\r\n0\r\nJO\r\nLOCAL\r\nTown\r\n1\r\n100\r\n5\r\n");
  // Bare line feeds, where the other drop files end their lines with "\r\n".
  Seed("drop_file", "lf", "BBS\nA\nB\nCOM1\n38400 BAUD,N,8,1\n0\nANNA\nNEWCOMER\nX\n0\n10\n2\n");
  Seed("drop_file", "short", "BBS\r\nSam\r\nSysop\r\n");

  ConfigRecord config = morvek::testing::TestConfig();
  Seed("config", "test", ConfigBytes(config));
  // Values at the ends of their ranges: with MovesPerDay 0 the daily reset gives only MovesBonus,
  // and with DaysBeforePurge 0 one day away is already too long.
  config.TitleScreenCount = 12;
  config.StartingCash = 65535;
  config.MovesPerDay = 0;
  config.DaysBeforePurge = 0;
  Seed("config", "extremes", ConfigBytes(config));
  Seed("config", "short", ConfigBytes(config).substr(0, 100));

  // A file followed by the keys its caller types (game_file.h).
  const std::string keys = std::string(fuzz::kKeysMark);
  // Two steps each north, west, south and east come back to the start if no wall stops him; then
  // he goes one north and one east and quits.
  const std::string walk = "x\rp\r\r\r8\r\r8\r\r4\r\r4\r\r2\r\r2\r\r6\r\r6\r\r8\r\r6\r\rqyn\r";
  const std::string shop = "x\rp\r\r\re\r\rb1\r\rs1\r\rl\rq\r\rqyn\r";
  // Without kKeysMark the target plays CastleTour() on the file; the next seed brings its own
  // shorter keys.
  Seed("players_db", "one", PreparedFile("db/players.db"));
  Seed("players_db", "one-shop", PreparedFile("db/players.db") + keys + shop);
  Seed("mazes_db", "reset-walk", PreparedFile("db/mazes.db") + keys + walk);
  Seed("playmaze_db", "one-walk", PreparedFile("db/playmaze.db") + keys + walk);
  // The same records twice over, so the character's name occurs more than once.
  Seed("players_db", "two", PreparedFile("db/players.db") + PreparedFile("db/players.db"));
  Seed("mazes_db", "reset", PreparedFile("db/mazes.db"));
  Seed("playmaze_db", "one", PreparedFile("db/playmaze.db"));

  Seed("vending_db", "empty", "");
  Seed("vending_db", "two", Machine(1, 3, 3, 1) + Machine(1, 5, 7, 2) + Machine(2, 9, 9, 1));
  // Level 11 lies outside the levels 1-10 that VisitVendingMachine looks up, and the single last
  // byte is only a piece of a record.
  Seed("vending_db", "odd", Machine(11, 0, 0, 3) + Machine(1, 39, 23, 9) + "\x01");

  // The file's place in the list goes in front of its bytes and into the seed's name, which keeps
  // apart files of the same name in different folders.
  int n = 0;
  for (const std::string& file : fuzz::PreparedFilesUnder({"levels/", "monster/"})) {
    Seed("content_file", std::to_string(n) + "-" + fs::path(file).filename().string(),
         std::string(1, static_cast<char>(n)) + PreparedFile(file));
    ++n;
  }

  Seed("mail_file", "keep",
       "KEEP\r\nMERLIN\r\nTHE CASTLE\r\n07/03/96\r\n10:00\r\nHello there\r\nSecond line\r\n");
  Seed("mail_file", "read", "READ\r\nMERLIN\r\nANNA\r\n07/03/96\r\n10:00\r\nOld news\r\n");
  Seed("mail_file", "reply",
       "KEEP\r\nMERLIN\r\nANNA\r\n07/03/96\r\n10:00\r\nAnswer me\r\n" + keys +
           "x\rp\r\r\ryThanks\r\r\r\r\r\r\r\r\r\r\r\rqyn\r");
  const std::string world_mail = PreparedFile("db/mail0001.db");
  // PreparedFile returns "" for a file that is not there, and then no seed is written.
  if (!world_mail.empty()) Seed("mail_file", "world", world_mail);
  return 0;
}
