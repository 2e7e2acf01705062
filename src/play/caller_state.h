// CallerState: the caller's character and his two mazes of his level for this call, with
// what keeps them his: the record numbers, the master maze as this session last read it (the
// base of every merge), the lock that keeps his character on this node, and what other nodes
// did to him meanwhile. Game rules change his record and mazes in place; everything else
// changes only through the operations here, which work on db/'s files. The places where the
// game saves him on purpose are its commit points; the end of a call saves him once more
// (CommitCallEnd).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "db/database.h"
#include "db/maze_record.h"
#include "db/mazes.h"
#include "db/player_record.h"
#include "db/players.h"
#include "db/record_no.h"
#include "door/door_state.h"
#include "platform/byte_lock.h"

namespace morvek {

class CallerState {
 public:
  CallerState() = default;
  CallerState(const CallerState&) = delete;
  CallerState& operator=(const CallerState&) = delete;

  // His character (the blank record while he has none), the master maze of his level and his
  // copy of it. A rule that changes his character or his mazes changes these at once, so that
  // they always hold what a save writes.
  PlayerRecord CurrentPlayer;
  MazeRecord LevelMaze;
  MazeRecord PlayerMaze;
  // The in-use records that the last look-up by name counted.
  std::uint8_t ActivePlayerCount = 0;

  // His record in players.db; none until his record has been found or written.
  std::optional<RecordNo> PlayerRecordNo() const { return player_record_no_; }
  // The record of playmaze.db that holds PlayerMaze; none without a maze block.
  std::optional<RecordNo> PlayerMazeRecordNo() const { return player_maze_record_no_; }
  // Set up (SetUp) and not yet saved on his way out: the end of the call saves him.
  bool ready() const { return ready_; }
  // His character is being played on another node: this one neither wakes him nor saves
  // anything of his.
  bool character_elsewhere() const { return character_elsewhere_; }
  // A save found his slot in players.db (or his maze block) holding someone else: his
  // character was deleted meanwhile, and nothing was written over it.
  bool character_gone() const { return character_gone_; }

  // ----- Entering and leaving the game

  // CurrentPlayer holds his blank record (InitPlayerRecord): from now on the end of the call
  // saves him, until CommitLeaving has.
  void SetUp() { ready_ = true; }
  // Looks the caller up (UserName only, unless the sysop logged in locally) into
  // CurrentPlayer; with a character, loads LevelMaze and PlayerMaze and wakes him up. A
  // record placing him outside levels 1-10 or off the rooms is brought to the nearest level
  // or the store square, and a character without a maze block is given a fresh one. The
  // character is this node's only while it holds his lock: when another node plays him,
  // character_elsewhere is set and nothing is loaded. His waking up (his body leaving the
  // square, unless another sleeper shares it) is written to mazes.db at once.
  void LoadCallerMazes(const Database& db, const LoginData& login);
  // True while record PlayerRecordNo still holds his character (CurrentPlayer): not freed,
  // and not taken by another character since he was looked up.
  bool CallerSlotStillHis(const Database& db) const;
  // He goes on without a character: no record numbers, no lock, nothing gone or elsewhere.
  // CurrentPlayer is left for the caller to blank (InitPlayerRecord).
  void ForgetCharacter();
  // A new character in CurrentPlayer: written over the first free slot of players.db or
  // appended (WriteToFreePlayerSlot); PlayerRecordNo is the slot written, if any.
  NewPlayerSlot WriteNewCharacter(const Database& db);
  // His new character's maze block: PlayerMaze blank and named after him, his ten records
  // written (over a free block or at the end), PlayerMazeRecordNo that of level 1.
  void TakeNewMazeBlock(const Database& db);

  // ----- In the castle

  // Reads the master maze of his level from mazes.db again and takes into LevelMaze what
  // other nodes have changed there, keeping every square that this session has changed.
  void MergeStoredLevelMaze(const Database& db);
  // Writes `rec` (CurrentPlayer, or a copy of it) over his record only while the slot is
  // still his (checked and written under the file's lock); false, with nothing written and
  // character_gone set, when it is not. Without a record number it is appended,
  // PlayerRecordNo set to it and his lock taken on it.
  bool WriteCallerRecord(const Database& db, const PlayerRecord& rec);
  // Leaves the castle: the visit marks of PlayerMaze are cleared, and the character lies
  // down on an empty square.
  void FallAsleep(const Database& db);
  // The body mark on (x, y) has no sleeper under it: it goes from both mazes, and from
  // mazes.db at once, before anyone else lies down there.
  void ClearStaleBody(const Database& db, int x, int y);

  // ----- A fight with a sleeper

  // Registers the caller's fight with the sleeper of record `victim_no`, read as `victim`,
  // who lies on the caller's square and is held by `victim_lock`. Returns the record the
  // fight changes; it stays registered, and the sleeper held, until CommitSleeperFight or,
  // should the call end in the fight, CommitCallEnd writes what the fight did to him.
  PlayerRecord& BeginSleeperFight(RecordNo victim_no, const PlayerRecord& victim,
                                  std::unique_ptr<ByteLock> victim_lock);
  // The commit point of the fight registered, once it is over: the sleeper's Health goes
  // back to what it was unless he was killed, the fight's change is written over his record
  // as the file holds it now, and when he was killed his body leaves the level (unless
  // another sleeper shares the square). He is let go; returns his record as the fight left
  // him.
  PlayerRecord CommitSleeperFight(const Database& db);

  // ----- Commit points: where his whole state is written on purpose
  //
  // Each writes his record, his copy of the level and the level's master maze in that order
  // (only his own changes of the level, merged over the file), unless the character is
  // played elsewhere; when his slot or block no longer holds his character it writes neither
  // of those (only his changes to the level, without his body) and sets character_gone. A
  // player record not in the file yet is appended; a copy with no record number (no block)
  // is not written, as a lone record would shift the blocks after it.

  // Changing level (up after a won gatekeeper, down through a trap): the visit marks of
  // PlayerMaze are cleared and the level he leaves is saved; then he stands on the store
  // square of `new_level`, seen, with that level's mazes.
  void ChangeLevel(const Database& db, int new_level);
  // After the climb past a won gatekeeper: the new level saved, with what the climb gave him.
  void CommitAscent(const Database& db);
  // He has left the castle (the main menu): he lies down on his square if it is empty and he
  // is alive, and his state is saved. From then on the end of the call saves nothing, and
  // other nodes may play him or find his body. False when his character was gone.
  bool CommitLeaving(const Database& db);
  // A vending machine sells an item the installation has no information on, and the program
  // stops: he falls asleep as at the end of a visit, and his state is saved.
  void CommitMachineFault(const Database& db);
  // The call has ended (after the penalty): his state is saved as it stands, then a sleeper
  // fight that was under way is committed. False when his record was not written (his
  // character played elsewhere, or gone).
  bool CommitCallEnd(const Database& db);

 private:
  struct SleeperFight {
    RecordNo victim_no;
    PlayerRecord before;  // as read
    PlayerRecord victim;  // as the fight leaves him
    int x = 0, y = 0, level = 0;
    std::unique_ptr<ByteLock> lock;
  };

  // The writing of every commit point.
  bool SaveCallerState(const Database& db);
  // Writes the squares of LevelMaze that this session changed over the master maze as the
  // file holds it now, under the file's lock; LevelMaze becomes the merged maze. Before any
  // maze has been read LevelMaze is written whole.
  void SaveLevelMaze(const Database& db);
  // Writes PlayerMaze over his record of playmaze.db while the block still carries his name;
  // false (nothing written, character_gone set) when it does not.
  bool WriteCallerMaze(const Database& db);
  // The session's view of its level becomes `stored` with its own changes on top.
  void TakeLevelMaze(const MazeRecord& stored);
  // Takes the lock of record n for this session; false when another node has it.
  bool TakeCharacterLock(const Database& db, RecordNo n);
  // His square in `maze`, or null when his record holds a square off the grid.
  MazeCell* CallerSquare(MazeRecord& maze);

  std::optional<RecordNo> player_record_no_;
  std::optional<RecordNo> player_maze_record_no_;
  bool ready_ = false;
  // The master maze of his level as this session last read or wrote it: the squares where
  // LevelMaze differs from it are this session's changes, the only ones a save writes over
  // the file. Until a maze has been read (level_base_loaded_ false) a save writes LevelMaze
  // whole.
  MazeRecord level_maze_base_;
  bool level_base_loaded_ = false;
  // mazes.db, kept open for the read of his level that every step makes.
  LevelMazeReader level_reader_;
  // This node's hold on his character: while it is held no other node plays him.
  std::unique_ptr<ByteLock> character_lock_;
  bool character_elsewhere_ = false;
  bool character_gone_ = false;
  std::optional<SleeperFight> sleeper_fight_;
};

}  // namespace morvek
