// players.db: the player file and its operations. Every operation opens the file, works on
// whole records and closes it again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "db/database.h"
#include "db/player_record.h"
#include "text/text.h"

namespace morvek {

class ByteLock;

inline constexpr int kMaxPlayers = 50;

// The in-use record whose UserName or CharacterName equals `name`, or a blank record
// (Database::Blank) and 0. Returns the number of in-use records looked at: all of them when
// none matches.
std::uint8_t FindPlayerByName(const Database& db, const Text& name, PlayerRecord& rec,
                              std::uint16_t& rec_no);
// The same lookup on UserName alone: the entry of a caller logged in from the drop file,
// whose BBS name must not pick up a character that merely bears that name.
std::uint8_t FindPlayerByUserName(const Database& db, const Text& name, PlayerRecord& rec,
                                  std::uint16_t& rec_no);
// The in-use record standing on (x, y) of `level`, or a blank record and 0.
void FindPlayerAtSquare(const Database& db, int x, int y, int level, PlayerRecord& rec,
                        std::uint16_t& rec_no);
// Record n; past the end a blank record whose CharacterName is empty.
void ReadPlayerRecord(const Database& db, std::int16_t n, PlayerRecord& rec);
// Writes rec as record n; n = 0 appends. Returns the record number written.
std::uint16_t WritePlayerRecord(const Database& db, const PlayerRecord& rec, std::int16_t n);
// The first free slot, or 0.
std::uint16_t FindFreePlayerSlot(const Database& db);
// Writes a new character's record over the first free slot, or appends it, holding the
// file's lock from the scan to the write. Returns the record number written, or 0 (nothing
// written) when an in-use record already carries rec's UserName: the same caller has made
// a character on another node meanwhile; kNameTakenSlot (nothing written) when another
// node has given rec's CharacterName to a character, or a caller of that name has come, since
// the name was checked; kGameFullSlot (nothing written) when every one of the kMaxPlayers
// records is in use: other nodes have filled the game since this caller was let in.
inline constexpr std::uint16_t kNameTakenSlot = 0xFFFE;
inline constexpr std::uint16_t kGameFullSlot = 0xFFFF;
std::uint16_t WriteToFreePlayerSlot(const Database& db, const PlayerRecord& rec);
// One character on one node at a time: a lock on byte n of players.lck in the database
// directory stands for record n of players.db while a node plays that character (or, for a
// moment, fights him asleep). The lock belongs to the process and goes with it.
// The lock of record n for playing him (n not 0); null when another node has it.
std::unique_ptr<ByteLock> TryPlayCharacter(const Database& db, std::uint16_t n);
// Takes the lock of record n for a while (a sleeper being fought); null when it is taken.
std::unique_ptr<ByteLock> TryLockCharacter(const Database& db, std::uint16_t n);
// True when some node (this one included) plays record n's character: he is awake.
bool CharacterInPlay(const Database& db, std::uint16_t n);
// True when some node plays record n's character or fights him asleep.
bool CharacterHeld(const Database& db, std::uint16_t n);
// True while record n (not 0) still holds rec's character: not freed, and not taken by
// another character since rec was read.
bool SlotHoldsCharacter(const Database& db, std::uint16_t n, const PlayerRecord& rec);
// Writes rec over record n (not 0) only while the slot still holds his character (checked
// and written under the file's lock); false, with nothing written, when it does not.
bool OverwriteCharacter(const Database& db, const PlayerRecord& rec, std::uint16_t n);
// The first in-use character standing on (x, y) of `level` who is asleep: not record
// `caller_no` (the caller's own) and not being played on any node; a blank record and 0 when
// there is none.
void FindSleeperAtSquare(const Database& db, int x, int y, int level, std::uint16_t caller_no,
                         PlayerRecord& rec, std::uint16_t& rec_no);
// True when an alive character other than record `caller_no` sleeps on (x, y) of `level`:
// a body there is his too.
bool SleeperAtSquare(const Database& db, int x, int y, int level, std::uint16_t caller_no);
// Writes what a fight did to a sleeper: his record is read again under the file's lock and
// only the change from `before` to `after` is applied (coins taken or won, and his death),
// so that nothing else another node wrote meanwhile is lost. Nothing is written when slot
// n no longer holds that character.
void WriteSleeperChanges(const Database& db, const PlayerRecord& before, const PlayerRecord& after,
                         std::uint16_t n);
// Frees record n and the player's maze block; rec becomes the freed record.
void DeletePlayer(const Database& db, PlayerRecord& rec, std::int16_t n);
// Frees every character whose record `too_old` picks, and his maze block, unless a node
// holds him; the pick is made again under the file's lock before each one is freed.
// `purged` is called with each character's record as it was, once he is freed.
void PurgeOldPlayers(const Database& db, const std::function<bool(const PlayerRecord&)>& too_old,
                     const std::function<void(const PlayerRecord&)>& purged);

}  // namespace morvek
