/*
 * Reads a game directory's files back and returns every fault it meets as a line of text, so an
 * empty list means the checks that ran found nothing. The checks share one Faults list and mostly
 * go on after a fault, so that a single run shows as much as it can. CheckPlayers comes first,
 * because the characters it finds decide which maze blocks CheckPlayerMazes expects. Files are
 * read whole and without locks, so the nodes must have stopped writing before the check starts.
 */
#include "soak/db_check.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

#include "db/maze_record.h"
#include "db/mazes.h"
#include "db/player_record.h"
#include "messages/rankings.h"
#include "platform/files.h"
#include "play/config_record.h"
#include "shops/vend_record.h"

namespace morvek::soak {
namespace {

namespace fs = std::filesystem;
using Faults = std::vector<std::string>;

// An empty optional means the file could not be opened; an empty file gives an empty string, and
// callers treat the two differently.
std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// Does not check the offset: callers pass whole records or a file whose size they have tested. The
// cast keeps codes above 127 from turning negative.
std::uint8_t At(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint8_t>(bytes[offset]);
}

// The text of a length-prefixed field; a length past the capacity is a fault.
std::string Field(const std::string& record, std::size_t offset, std::size_t capacity,
                  const std::string& what, Faults& faults) {
  const std::size_t length = At(record, offset);
  // A length of 30 in a field of 25 is reported, and the 25 bytes of the field are returned, so
  // the text does not run into the next field.
  if (length > capacity) {
    faults.push_back(what + ": length " + std::to_string(length) + " in a field of " +
                     std::to_string(capacity));
    return record.substr(offset + 1, capacity);
  }
  return record.substr(offset + 1, length);
}

// The first group may stand in either kind of maze; the store, gatekeeper, vending machine and key
// are accepted in mazes.db alone.
bool ValidContent(std::uint8_t c, bool master) {
  if (IsTrapCode(c) || c == kEmpty || c == kSleeper || c == kTent) return true;
  return master && (c == kStore || c == kGatekeeper || c == kVending || c == kKey);
}

// Bytes left after the last whole record are dropped: 400 bytes in records of 172 give two
// records, and the other 56 are left out. Callers test the file size themselves to report such a
// tail.
std::vector<std::string> Records(const std::string& file, std::size_t size) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at + size <= file.size(); at += size) {
    records.push_back(file.substr(at, size));
  }
  return records;
}

// A file's name in `dir` matched without regard to case, as the game finds it.
fs::path Find(const fs::path& dir, const std::string& name) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
  // With an error code, a directory that cannot be read yields no entries instead of throwing.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string candidate = entry.path().filename().string();
    std::transform(candidate.begin(), candidate.end(), candidate.begin(), ::tolower);
    if (candidate == lower) return entry.path();
  }
  // With no match the plain path comes back, so that opening it fails and the caller decides
  // whether a missing file is a fault.
  return dir / name;
}

// An in-use record with a character. `number` counts from 1, as the fault messages do; `user` is
// the name that ties him to his maze block.
struct Player {
  std::size_t number;
  std::string user, character;
};

std::vector<Player> CheckPlayers(const fs::path& db, Faults& faults) {
  std::vector<Player> characters;
  const auto file = ReadFile(Find(db, "players.db"));
  if (!file) {
    faults.push_back("players.db is missing");
    return characters;
  }
  if (file->size() % PlayerRecord::kSize != 0) {
    faults.push_back("players.db is " + std::to_string(file->size()) + " bytes, not whole records");
  }
  // The record last seen in use for each user name, counted from 1.
  std::map<std::string, std::size_t> owners;
  const auto records = Records(*file, PlayerRecord::kSize);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string& r = records[i];
    const std::string where = "players.db record " + std::to_string(i + 1);
    // Faults gather here first, so that the record's place can be put before each of them at the
    // end.
    Faults local;
    const std::uint8_t free = At(r, PlayerRecord::kSlotFreeOffset);
    const std::string user = Field(r, PlayerRecord::kUserNameOffset, 25, "UserName", local);
    const std::string name =
        Field(r, PlayerRecord::kCharacterNameOffset, 20, "CharacterName", local);
    // The text of these fields is not needed; Field is called for its check of the length byte.
    Field(r, PlayerRecord::kLastDatePlayedOffset, 8, "LastDatePlayed", local);
    Field(r, PlayerRecord::kLastTimePlayedOffset, 5, "LastTimePlayed", local);
    Field(r, PlayerRecord::kBargainsUsedOffset, 25, "BargainsUsed", local);
    for (std::size_t offset :
         {PlayerRecord::kAttackPhrase1Offset, PlayerRecord::kAttackPhrase2Offset,
          PlayerRecord::kAttackPhrase3Offset}) {
      Field(r, offset, 15, "AttackPhrase", local);
    }
    if (free > 1) local.push_back("SlotFree " + std::to_string(free));
    // A free slot is spared these checks, so what its character fields hold does not matter.
    if (free == 0 && name != "BLANK") {
      const std::uint8_t cls = At(r, PlayerRecord::kCharacterClassOffset);
      if (cls != 'W' && cls != 'T' && cls != 'M') local.push_back("class " + std::to_string(cls));
      if (At(r, PlayerRecord::kAliveOffset) > 1) local.push_back("Alive not 0 or 1");
      const int level = At(r, PlayerRecord::kMazeLevelOffset);
      if (level < 1 || level > kLevelCount) local.push_back("MazeLevel " + std::to_string(level));
      const int char_level = At(r, PlayerRecord::kCharacterLevelOffset);
      if (char_level < 1 || char_level > kLevelCount) {
        local.push_back("CharacterLevel " + std::to_string(char_level));
      }
      const int x = At(r, PlayerRecord::kMazeXOffset), y = At(r, PlayerRecord::kMazeYOffset);
      if (!IsRoom(x, y)) local.push_back("square " + std::to_string(x) + "," + std::to_string(y));
      // Added even when faults were found above, so that one bad byte does not also make his maze
      // block look ownerless.
      characters.push_back({i + 1, user, name});
    } else if (free == 0) {
      local.push_back("an in-use record without a character");
    }
    if (free == 0) {
      // Two in-use records may not share a user. The map then keeps the later one: for records 2,
      // 5 and 9 of the same user, 5 is reported against 2 and 9 against 5.
      if (owners.count(user) != 0) {
        local.push_back("UserName '" + user + "' is also record " + std::to_string(owners[user]));
      }
      owners[user] = i + 1;
    }
    for (const std::string& f : local) faults.push_back(where + ": " + f);
  }
  return characters;
}

void CheckMasterMazes(const fs::path& db, Faults& faults) {
  const auto file = ReadFile(Find(db, "mazes.db"));
  // push_back returns void, so a void function can report the fault and leave in one statement.
  if (!file) return faults.push_back("mazes.db is missing");
  // A wrong size does not end the check; the whole records that are there are still examined.
  if (file->size() != MazeRecord::kSize * kLevelCount) {
    faults.push_back("mazes.db is " + std::to_string(file->size()) + " bytes, not ten mazes");
  }
  const auto records = Records(*file, MazeRecord::kSize);
  for (std::size_t i = 0; i < records.size(); ++i) {
    Faults local;
    Field(records[i], 0, 25, "Name", local);
    // Cells are two bytes, Wall at c and the square's code at c + 1, hence the step of 2.
    for (std::size_t c = MazeRecord::kCellsOffset; c < MazeRecord::kSize; c += 2) {
      if (At(records[i], c) > 1)
        local.push_back("a Wall byte " + std::to_string(At(records[i], c)));
      if (!ValidContent(At(records[i], c + 1), true)) {
        local.push_back("a square code " + std::to_string(At(records[i], c + 1)));
      }
      // Past three faults the rest of the record is skipped, since one shifted by a byte could
      // fill the list. A cell can add two, so a record reports five at most.
      if (local.size() > 3) break;
    }
    for (const std::string& f : local) {
      faults.push_back("mazes.db level " + std::to_string(i + 1) + ": " + f);
    }
  }
}

void CheckPlayerMazes(const fs::path& db, const std::vector<Player>& characters, Faults& faults) {
  const auto file = ReadFile(Find(db, "playmaze.db"));
  if (!file) return faults.push_back("playmaze.db is missing");
  // An owner's copies lie together as one block, a record for each level.
  const std::size_t block_bytes = MazeRecord::kSize * kMazeBlockSize;
  if (file->size() % block_bytes != 0) {
    faults.push_back("playmaze.db holds " + std::to_string(file->size() / MazeRecord::kSize) +
                     " records and " + std::to_string(file->size() % MazeRecord::kSize) +
                     " bytes, not whole blocks of ten");
  }
  const auto records = Records(*file, MazeRecord::kSize);
  std::map<std::string, std::vector<std::size_t>> blocks;  // owner: first records
  for (std::size_t i = 0; i < records.size(); ++i) {
    Faults local;
    const std::string name = Field(records[i], 0, 25, "Name", local);
    // The first record of a block names its owner, and the others must agree. Record 13 has i =
    // 12, so it is compared with index 12 - 2 = 10, record 11.
    if (i % kMazeBlockSize == 0) {
      blocks[name].push_back(i + 1);
    } else if (name != Field(records[i - i % kMazeBlockSize], 0, 25, "Name", local)) {
      local.push_back("named '" + name + "' inside the block of another owner");
    }
    for (std::size_t c = MazeRecord::kCellsOffset; c < MazeRecord::kSize; c += 2) {
      if (At(records[i], c) > 1)
        local.push_back("a Seen byte " + std::to_string(At(records[i], c)));
      // Passing false refuses the codes that belong to the master mazes, so a store or key in a
      // copy is a fault.
      if (!ValidContent(At(records[i], c + 1), false)) {
        local.push_back("a square code " + std::to_string(At(records[i], c + 1)));
      }
      if (local.size() > 3) break;
    }
    for (const std::string& f : local) {
      faults.push_back("playmaze.db record " + std::to_string(i + 1) + ": " + f);
    }
  }
  // Gathered while going from characters to blocks, then used below to go from blocks back to
  // characters.
  std::set<std::string> owners;
  for (const Player& p : characters) {
    owners.insert(p.user);
    const auto found = blocks.find(p.user);
    if (found == blocks.end()) {
      // The crash test looks for the words "has no maze block" to let this fault pass right after
      // the kills, so the two texts must change together.
      faults.push_back("character " + p.character + " of '" + p.user + "' has no maze block");
    } else if (found->second.size() > 1) {
      faults.push_back("'" + p.user + "' has " + std::to_string(found->second.size()) +
                       " maze blocks");
    }
  }
  for (const auto& [owner, firsts] : blocks) {
    // Blocks named BLANK belong to nobody and may be there in any number.
    if (owner != "BLANK" && owners.count(owner) == 0) {
      faults.push_back("maze block at record " + std::to_string(firsts.front()) + " of '" + owner +
                       "', who has no character");
    }
  }
}

void CheckRecordSize(const fs::path& file, std::size_t size, Faults& faults) {
  const auto bytes = ReadFile(file);
  // A file that cannot be opened is no fault here, and an empty one counts as zero whole records.
  if (bytes && bytes->size() % size != 0) {
    faults.push_back(file.filename().string() + " is " + std::to_string(bytes->size()) +
                     " bytes, not whole records of " + std::to_string(size));
  }
}

// A text file the game writes: whole CR LF lines, nothing after the last one.
void CheckTextFile(const fs::path& file, Faults& faults) {
  const auto bytes = ReadFile(file);
  if (!bytes) return;
  const std::string name = file.filename().string();
  // A missing file is accepted, but one that exists must hold at least one line.
  if (bytes->empty()) return faults.push_back(name + " is empty");
  if (bytes->size() < 2 || bytes->substr(bytes->size() - 2) != "\r\n") {
    faults.push_back(name + " does not end with a whole line");
  }
  for (std::size_t i = 0; i < bytes->size(); ++i) {
    const bool cr = (*bytes)[i] == '\r', lf = (*bytes)[i] == '\n';
    // Looks from both sides: a CR needs an LF after it, an LF a CR before it. In "ab\rc" the CR at
    // byte 2 is reported. The tests for the first and last byte come first, so neither neighbour
    // is read outside the text.
    if ((cr && (i + 1 == bytes->size() || (*bytes)[i + 1] != '\n')) ||
        (lf && (i == 0 || (*bytes)[i - 1] != '\r'))) {
      faults.push_back(name + ": a line end that is not CR LF at byte " + std::to_string(i));
      break;
    }
  }
}

// Builds the rankings afresh with the game's own BuildRankings and compares them byte for byte
// with the file on disk. This shows whether the file is up to date, not whether BuildRankings
// ranks correctly.
void CheckRankings(const fs::path& game_dir, Faults& faults) {
  const auto shown = ReadFile(Find(game_dir / "ANSI", "ranking.ans"));
  if (!shown) return faults.push_back("ANSI/ranking.ans is missing");
  const fs::path rebuild = game_dir / "ranking-check";
  fs::create_directories(rebuild);
  const fs::path previous = fs::current_path();
  // The paths given to the rebuild are relative to the game directory. The working directory
  // belongs to the whole process, so no other thread may depend on it until it is set back.
  fs::current_path(game_dir);
  std::optional<std::string> expected;
  try {
    const std::unique_ptr<Files> files = MakePosixFiles();
    ConfigRecord config;
    config.DatabasePath = Text("DB\\");
    config.LevelPath = Text("LEVELS\\");
    // Sends the new file to the scratch directory, so that the ranking.ans under test is not
    // overwritten before the comparison.
    config.AnsiPath = Text("ranking-check\\");
    BuildRankings(*files, config);
    expected = ReadFile(rebuild / "ranking.ans");
  } catch (const FileError& e) {
    faults.push_back("rebuilding the rankings: " + e.Message());
  }
  // Placed after the catch so that a FileError, too, leaves the old working directory restored and
  // the scratch directory removed.
  fs::current_path(previous);
  fs::remove_all(rebuild);
  // `expected` stays empty when the rebuild threw; that fault is already in the list, so there is
  // nothing to compare.
  if (expected && *expected != *shown) {
    faults.push_back("ranking.ans does not match players.db (" + std::to_string(shown->size()) +
                     " bytes, a rebuild gives " + std::to_string(expected->size()) + ")");
  }
}

// The world after the nodes: bodies and tents in mazes.db against the characters of
// players.db. A character standing on a square that holds something else (the store, a
// machine, a trap, another's body) was fined for leaving there and lies without a body of
// his own; several may share one body.
void CheckSleepers(const fs::path& db, Faults& faults) {
  const auto players = ReadFile(Find(db, "players.db"));
  const auto mazes = ReadFile(Find(db, "mazes.db"));
  // Leaves quietly because the checks of both files report these faults themselves. The offsets
  // below need all ten mazes to be there.
  if (!players || !mazes || mazes->size() != MazeRecord::kSize * kLevelCount) return;
  // Finds a square's code in the whole file. With records of 1820 bytes and cells from byte 26,
  // level 2 at 3,5 is 1820 + 26 + 92 + 8 + 1 = 1947.
  const auto content = [&](int level, int x, int y) {
    return At(*mazes, static_cast<std::size_t>(level - 1) * MazeRecord::kSize +
                          MazeRecord::kCellsOffset + static_cast<std::size_t>(x - 1) * 46 +
                          static_cast<std::size_t>(y - 1) * 2 + 1);
  };
  // A set, since characters who share a square need one body between them.
  std::set<std::tuple<int, int, int>> occupied;
  const auto records = Records(*players, PlayerRecord::kSize);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string& r = records[i];
    // Free slots and the dead are passed over, so a body on a dead character's square counts as
    // nobody's unless a living one is there too.
    if (At(r, PlayerRecord::kSlotFreeOffset) != 0 || At(r, PlayerRecord::kAliveOffset) != 1) {
      continue;
    }
    const int level = At(r, PlayerRecord::kMazeLevelOffset);
    const int x = At(r, PlayerRecord::kMazeXOffset), y = At(r, PlayerRecord::kMazeYOffset);
    // CheckPlayers has already reported such a place, and it must not reach content(), which does
    // not check its arguments.
    if (level < 1 || level > kLevelCount || !IsRoom(x, y)) continue;
    occupied.insert({level, x, y});
    if (content(level, x, y) == kEmpty) {
      Faults ignored;
      faults.push_back("players.db record " + std::to_string(i + 1) + " (" +
                       Field(r, PlayerRecord::kCharacterNameOffset, 20, "", ignored) +
                       ") sleeps on level " + std::to_string(level) + " at " + std::to_string(x) +
                       "," + std::to_string(y) + " without his body or tent there");
    }
  }
  // The other direction: every body or tent in the mazes must have a living character on its
  // square.
  for (int level = 1; level <= kLevelCount; ++level) {
    for (int x = 1; x <= MazeRecord::kWidth; ++x) {
      for (int y = 1; y <= MazeRecord::kHeight; ++y) {
        const std::uint8_t c = content(level, x, y);
        if ((c == kSleeper || c == kTent) && occupied.count({level, x, y}) == 0) {
          faults.push_back(std::string(c == kSleeper ? "a body" : "a tent") + " lies on level " +
                           std::to_string(level) + " at " + std::to_string(x) + "," +
                           std::to_string(y) + " where no character sleeps");
        }
      }
    }
  }
}

}  // namespace

std::vector<std::string> CheckDatabase(const fs::path& game_dir, const CheckOptions& options) {
  Faults faults;
  const fs::path db = Find(game_dir, "DB");
  const std::vector<Player> characters = CheckPlayers(db, faults);
  CheckMasterMazes(db, faults);
  CheckPlayerMazes(db, characters, faults);
  if (options.bodies_match_sleepers) CheckSleepers(db, faults);
  // Just the size is tested for the vending machines; the contents of their records are not looked
  // at.
  CheckRecordSize(Find(db, kVendingDbName), VendingMachineRecord::kSize, faults);
  std::error_code ec;
  for (const fs::path& dir : {db, Find(game_dir, "ANSI")}) {
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      const std::string name = entry.path().filename().string();
      // A name with ".~" marks a temporary file. Even when allowed it skips the text check, as a
      // killed node may have left it half written.
      if (name.find(".~") != std::string::npos) {
        if (!options.allow_temporary_files) faults.push_back("a temporary file is left: " + name);
        continue;
      }
      std::string lower = name;
      std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
      // A mail file has eight characters beginning with "mail", then ".db", so mail0012.db
      // qualifies. The size is tested before substr(8), which would throw on a shorter name.
      const bool mail =
          lower.rfind("mail", 0) == 0 && lower.size() == 11 && lower.substr(8) == ".db";
      if (mail || lower == "news.db" || lower == "newsold.db" || lower == "ranking.ans") {
        CheckTextFile(entry.path(), faults);
      }
    }
  }
  // The log lies in the game directory itself, which the loop above does not visit.
  CheckTextFile(Find(game_dir, "MORVEK.LOG"), faults);
  if (options.rankings_current) CheckRankings(game_dir, faults);
  return faults;
}

// Gives the owners in record order, with a user who holds two characters listed twice. Faults are
// dropped, so a missing players.db simply gives an empty list.
std::vector<std::string> CharacterOwners(const fs::path& game_dir) {
  Faults ignored;
  std::vector<std::string> owners;
  for (const Player& p : CheckPlayers(Find(game_dir, "DB"), ignored)) owners.push_back(p.user);
  return owners;
}

}  // namespace morvek::soak
