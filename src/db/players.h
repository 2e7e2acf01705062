// players.db: the player file and its operations. Every operation opens the file, works on
// whole records and closes it again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "db/database.h"
#include "db/player_record.h"
#include "db/record_no.h"
#include "text/text.h"

namespace morvek {

class ByteLock;

inline constexpr int kMaxPlayers = 50;

// What a lookup by name found: the matching record's number, none when nobody matches,
// and the number of in-use records looked at (all of them when none matches).
struct NameLookup {
  std::optional<RecordNo> found;
  std::uint8_t active = 0;
};
// The in-use record whose UserName or CharacterName equals `name` into rec, or a blank
// record (Database::Blank).
NameLookup FindPlayerByName(const Database& db, const Text& name, PlayerRecord& rec);
// The same lookup on UserName alone: the entry of a caller logged in from the drop file,
// whose BBS name must not pick up a character that merely bears that name.
NameLookup FindPlayerByUserName(const Database& db, const Text& name, PlayerRecord& rec);
// Record n; past the end a blank record whose CharacterName is empty.
void ReadPlayerRecord(const Database& db, RecordNo n, PlayerRecord& rec);
// Appends rec; the number of the record written.
RecordNo AppendPlayerRecord(const Database& db, const PlayerRecord& rec);
// What WriteToFreePlayerSlot did with a new character's record.
struct NewPlayerSlot {
  enum class Outcome {
    kWritten,    // written as record `written`
    kHasOne,     // an in-use record already carries its UserName: the same caller has made a
                 // character on another node meanwhile
    kNameTaken,  // another node has given its CharacterName to a character, or a caller of
                 // that name has come, since the name was checked
    kGameFull,   // every one of the kMaxPlayers records is in use: other nodes have filled
                 // the game since this caller was let in
  };
  Outcome outcome;
  std::optional<RecordNo> written;  // set with kWritten only

  friend bool operator==(const NewPlayerSlot&, const NewPlayerSlot&) = default;
};
// Writes a new character's record over the first free slot, or appends it, holding the
// file's lock from the scan to the write. Nothing is written unless the outcome is kWritten.
NewPlayerSlot WriteToFreePlayerSlot(const Database& db, const PlayerRecord& rec);
// One character on one node at a time: a lock on players.lck in the database directory
// stands for record n of players.db while a node plays that character (or, for a moment,
// fights him asleep). The lock belongs to the process and goes with it.
// Record n owns byte CharacterLockByte(n) (2n) and the one after it: a node playing him
// holds the first, a node fighting him asleep holds both.
std::uint64_t CharacterLockByte(RecordNo n);
// The lock of record n for playing him; null when another node has it.
std::unique_ptr<ByteLock> TryPlayCharacter(const Database& db, RecordNo n);
// Takes the lock of record n for a while (a sleeper being fought); null when it is taken.
std::unique_ptr<ByteLock> TryLockCharacter(const Database& db, RecordNo n);
// True when some node (this one included) plays record n's character: he is awake.
bool CharacterInPlay(const Database& db, RecordNo n);
// True when some node plays record n's character or fights him asleep.
bool CharacterHeld(const Database& db, RecordNo n);
// A caller without a character has none in players.db to lock: a node making one for him
// holds a lock on his name (as the record keeps it) in players.lck instead, until the new
// character is his node's. Null when another node is making one for the same name.
std::unique_ptr<ByteLock> TryLockNewCharacter(const Database& db, const Text& user_name);
// True while record n still holds rec's character: not freed, and not taken by another
// character since rec was read.
bool SlotHoldsCharacter(const Database& db, RecordNo n, const PlayerRecord& rec);
// Writes rec over record n only while the slot still holds his character (checked and
// written under the file's lock); false, with nothing written, when it does not.
bool WritePlayerRecord(const Database& db, const PlayerRecord& rec, RecordNo n);
// The first in-use character standing on (x, y) of `level` who is asleep: not record
// `caller_no` (the caller's own, when he has one) and not being played on any node; a blank
// record and nullopt when there is none.
std::optional<RecordNo> FindSleeperAtSquare(const Database& db, int x, int y, int level,
                                            std::optional<RecordNo> caller_no, PlayerRecord& rec);
// True when an alive character other than record `caller_no` sleeps on (x, y) of `level`:
// a body there is his too.
bool SleeperAtSquare(const Database& db, int x, int y, int level,
                     std::optional<RecordNo> caller_no);
// Writes what a fight did to a sleeper: his record is read again under the file's lock and
// only the change from `before` to `after` is applied (coins taken or won, and his death),
// so that nothing else another node wrote meanwhile is lost. Nothing is written when slot
// n no longer holds that character.
void WriteSleeperChanges(const Database& db, const PlayerRecord& before, const PlayerRecord& after,
                         RecordNo n);
// Frees record n and the player's maze block; rec becomes the freed record.
void DeletePlayer(const Database& db, PlayerRecord& rec, RecordNo n);
// Frees every character whose record `too_old` picks, and his maze block, unless a node
// holds him; the pick is made again under the file's lock before each one is freed.
// `purged` is called with each character's record as it was, once he is freed.
void PurgeOldPlayers(const Database& db, const std::function<bool(const PlayerRecord&)>& too_old,
                     const std::function<void(const PlayerRecord&)>& purged);

}  // namespace morvek
