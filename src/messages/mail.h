// Player mail: one message per file mailNNNN.db in the database directory, the reader run on
// entering the castle, the ten-line editor and the messages command of the level loop.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "db/player_record.h"
#include "db/record_no.h"
#include "text/text.h"

namespace morvek {

struct Context;
class RecordFile;

inline constexpr int kMailBodyLines = 10;
// Mail files are numbered with four digits: mail0000.db to mail9999.db.
inline constexpr int kMailNumbers = 10000;
// Ten body lines of up to 255 characters; an empty first line means no message.
using MailBody = std::array<Text, kMailBodyLines>;

// One mail file as read back: status, recipient, sender, date, time and the body, each cut
// to the length the reader takes (10, 20, 20, 8, 5, 255).
struct MailMessage {
  Text MailStatus;  // "KEEP" while unread, "READ" once shown
  Text Recipient;
  Text Sender;
  Text Date;
  Text Time;
  MailBody Body;
};

// The DOS path of mail file number n: DatabasePath + "mailNNNN.db".
Text MailFilePath(Context& g, int n);

// Reads mail file n; false (message untouched) when it does not exist. A short file reads
// its missing lines as empty.
bool ReadMailFile(Context& g, int n, MailMessage& message);

// The path of the first mail file that does not exist or whose first line is "READ";
// nullopt when every number holds unread mail.
std::optional<Text> NextFreeMailFile(Context& g);

// Writes a new "KEEP" message dated now into the file NextFreeMailFile names. The choice of
// the number and the write are one step under the database directory's mail lock. With
// every number taken nothing is written, the log says so and the result is false.
bool SendMail(Context& g, const Text& sender, const Text& recipient, const MailBody& body);
// Tells the caller that his message was not sent because the mailbox is full.
void TellMailboxFull(Context& g);

// Shows once every "KEEP" message addressed to `name`, offering a reply unless it came from
// CastleName, and marks it "READ" with the date and time of reading. Stops at the first
// missing file number, or after the last.
void ReadNewMail(Context& g, const Text& name);

// Draws one message: the sender line, the rules and the ten body lines (not interpreted).
void ShowMail(Context& g, const MailMessage& message);

// The full-screen ten-line editor. `body` is cleared and filled with what was typed; its
// first line is empty when the caller cancelled or typed nothing.
void MailEditor(Context& g, MailBody& body);

// The messages command of the level loop: choose a recipient, write and send, then redraw
// the level screen for the caller.
void MailMenu(Context& g, bool can_move);

// The recipient search over players.db; the chosen CharacterName, or "BLANK".
Text ChooseRecipient(Context& g);

// Reads on from record `next_record` (advanced past each record read) of the open player
// file and returns the first in-use record whose CharacterName contains `search` without
// regard to case (an empty search matches every in-use record). At the end of the file: a
// blank record whose CharacterName is "BLANK".
PlayerRecord NextMatchingPlayer(Context& g, const Text& search, RecordFile& players,
                                RecordNo& next_record);

}  // namespace morvek
