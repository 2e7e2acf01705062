// players.db: the player file and its operations. Every operation opens the file, works on
// whole records and closes it again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "db/player_record.h"
#include "db/record_no.h"
#include "text/text.h"

namespace morvek {

struct Game;
class ByteLock;

inline constexpr int kMaxPlayers = 50;

// The blank record for the caller (UserName from the log-in data, today's date and time,
// the configured cash, moves and attack phrases). FindPercent is left as it was.
void InitPlayerRecord(Game& g, PlayerRecord& rec);
// The in-use record whose UserName or CharacterName equals `name` into rec, and its number;
// nullopt and a blank record when there is none. Updates ActivePlayerCount.
std::optional<RecordNo> FindPlayerByName(Game& g, const Text& name, PlayerRecord& rec);
// The same lookup on UserName alone: the entry of a caller logged in from the drop file,
// whose BBS name must not pick up a character that merely bears that name.
std::optional<RecordNo> FindPlayerByUserName(Game& g, const Text& name, PlayerRecord& rec);
// The in-use record standing on (x, y) of `level`, or nullopt and a blank record.
std::optional<RecordNo> FindPlayerAtSquare(Game& g, int x, int y, int level, PlayerRecord& rec);
// Record n; past the end a blank record whose CharacterName is empty.
void ReadPlayerRecord(Game& g, RecordNo n, PlayerRecord& rec);
// Writes rec as record n.
void WritePlayerRecord(Game& g, const PlayerRecord& rec, RecordNo n);
// Appends rec; the number of the record written.
RecordNo AppendPlayerRecord(Game& g, const PlayerRecord& rec);
// The first free slot, or nullopt.
std::optional<RecordNo> FindFreePlayerSlot(Game& g);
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
NewPlayerSlot WriteToFreePlayerSlot(Game& g, const PlayerRecord& rec);
// One character on one node at a time: a lock on byte n of players.lck in the database
// directory stands for record n of players.db while a node plays that character (or, for a
// moment, fights him asleep). The lock belongs to the process and goes with it.
// Takes the lock of record n for this session (CurrentPlayer); false when another node has it.
bool TakeCharacterLock(Game& g, RecordNo n);
void ReleaseCharacterLock(Game& g);
// Takes the lock of record n for a while (a sleeper being fought); null when it is taken.
std::unique_ptr<ByteLock> TryLockCharacter(Game& g, RecordNo n);
// True when some node (this one included) plays record n's character: he is awake.
bool CharacterInPlay(Game& g, RecordNo n);
// True when some node plays record n's character or fights him asleep.
bool CharacterHeld(Game& g, RecordNo n);
// True while record PlayerRecordNo still holds the caller's character (CurrentPlayer): not
// freed, and not taken by another character since he was looked up.
bool CallerSlotStillHis(Game& g);
// Writes CurrentPlayer over his record only while the slot is still his (checked and written
// under the file's lock); false, with nothing written, when it is not. Without a record
// number it is appended and PlayerRecordNo set to it.
bool WriteCallerRecord(Game& g, const PlayerRecord& rec);
// The first in-use character standing on (x, y) of `level` who is asleep: not the caller and
// not being played on any node; nullopt and a blank record when there is none.
std::optional<RecordNo> FindSleeperAtSquare(Game& g, int x, int y, int level, PlayerRecord& rec);
// True when an alive character other than the caller sleeps on (x, y) of `level`: a body
// there is his too.
bool SleeperAtSquare(Game& g, int x, int y, int level);
// Writes what a fight did to a sleeper: his record is read again under the file's lock and
// only the change from `before` to `after` is applied (coins taken or won, and his death),
// so that nothing else another node wrote meanwhile is lost. Nothing is written when slot
// n no longer holds that character.
void WriteSleeperChanges(Game& g, const PlayerRecord& before, const PlayerRecord& after,
                         RecordNo n);
// Frees record n and the player's maze block; rec becomes the freed record.
void DeletePlayer(Game& g, PlayerRecord& rec, RecordNo n);
void PurgeOldPlayers(Game& g);
// The new-day rules and the death screens, on the caller's record.
void DailyReset(Game& g, PlayerRecord& rec);

}  // namespace morvek
