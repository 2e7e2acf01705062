// mazes.db, playmaze.db and castle.dat: the master mazes, the players' copies and the
// level names.
#pragma once

#include <cstdint>

#include "db/maze_record.h"
#include "door/text.h"

namespace morvek {

struct Game;

// Square codes of a maze cell's Content (traps are the numbers 1 to 20).
inline constexpr std::uint8_t kEmpty = ' ';
inline constexpr std::uint8_t kStore = 'S';
inline constexpr std::uint8_t kGatekeeper = 'G';
inline constexpr std::uint8_t kVending = 'V';
inline constexpr std::uint8_t kKey = 'K';
inline constexpr std::uint8_t kSleeper = 'P';
inline constexpr std::uint8_t kTent = 'T';
inline constexpr bool IsTrapCode(std::uint8_t c) { return c >= 1 && c <= 20; }

inline constexpr int kStoreX = 38;
inline constexpr int kStoreY = 10;

MazeRecord ReadLevelMaze(Game& g, int level);
std::uint16_t WriteLevelMaze(Game& g, const MazeRecord& rec, std::uint16_t n);
// The owner's copy of `level` and its record number, or 0 (rec untouched) without a block.
std::uint16_t FindPlayerMaze(Game& g, int level, const Text& owner, MazeRecord& rec);
std::uint16_t FindFreeMazeBlock(Game& g);
void ClearPlayerMaze(MazeRecord& rec);
std::uint16_t WritePlayerMaze(Game& g, const MazeRecord& rec, std::uint16_t n);
// Writes the ten records of a new character's maze block (a free block, or appended).
void WriteNewMazeBlock(Game& g, const Text& owner);
void LoadCallerMazes(Game& g);
void ClearVisitMarks(Game& g);
void SaveCallerState(Game& g);
// Leaves the castle: ClearVisitMarks, and the character lies down on an empty square.
void FallAsleep(Game& g);
// Saves the old level and moves the caller onto the store square of `new_level`.
void ChangeLevel(Game& g, int new_level);

// castle.dat: ten 21-byte records, the names of levels 1 to 10.
inline constexpr std::size_t kLevelNameSize = 21;
// The name of level 1-10 from castle.dat.
Text ReadLevelName(Game& g, int level);

}  // namespace morvek
