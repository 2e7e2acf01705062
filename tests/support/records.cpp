/*
 * Builds player, level-name and maze records and encodes them with the db encoders, so that tests
 * can write whole data files as byte strings. The records are appended without separators, so a
 * record's place in the string fixes its number in the file.
 */
#include "support/records.h"

#include "db/mazes.h"

namespace morvek::testing {

PlayerRecord Player(std::string_view user, std::string_view character, std::string_view date) {
  PlayerRecord r;
  r.UserName = Text::Bytes(user);
  r.CharacterName = Text::Bytes(character);
  r.LastDatePlayed = Text::Bytes(date);
  r.LastTimePlayed = "10:00";
  return r;
}

PlayerRecord FreeSlot(std::string_view date) {
  PlayerRecord r = Player("BLANK", "BLANK", date);
  r.SlotFree = 1;
  return r;
}

std::string PlayerFile(const std::vector<PlayerRecord>& records) {
  std::string bytes;
  for (const PlayerRecord& r : records) {
    const auto b = EncodePlayer(r);
    bytes.append(b.begin(), b.end());
  }
  return bytes;
}

std::string LevelNamesFile() {
  std::string bytes;
  for (int level = 1; level <= kLevelCount; ++level) {
    const auto b = EncodeLevelName(LevelName(Text::Bytes("Level " + std::to_string(level))));
    bytes.append(b.begin(), b.end());
  }
  return bytes;
}

std::string MazeBlock(std::string_view owner) {
  MazeRecord m;
  ClearPlayerMaze(m);
  m.Name = Text::Bytes(owner);
  m.At(2, 2).Content = 9;
  const auto b = EncodeMaze(m);
  std::string bytes;
  // The same encoded copy is repeated for each level, so the block for the nth player starts at
  // copy (n - 1) * kMazeBlockSize + 1.
  for (int i = 0; i < kMazeBlockSize; ++i) bytes.append(b.begin(), b.end());
  return bytes;
}

}  // namespace morvek::testing
