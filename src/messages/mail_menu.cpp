// The messages command of the level loop and its recipient search.
#include <array>
#include <memory>

#include "db/blank_name.h"
#include "db/players.h"
#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "messages/mail.h"
#include "messages/mail_prompt.h"
#include "platform/files.h"
#include "play/context.h"
#include "view/levelscreen.h"

namespace morvek {
namespace {

constexpr int kSearchLength = 20;

}  // namespace

PlayerRecord NextMatchingPlayer(Context& g, const Text& search, RecordFile& players,
                                RecordNo& next_record) {
  const std::uint32_t count = players.Count();
  std::array<std::uint8_t, PlayerRecord::kSize> bytes{};
  while (next_record.In(count)) {
    ReadRecord(players, next_record, bytes);
    // Advanced before the record is tested, so that after a match the next call starts on the
    // record behind it. A match on record k leaves next_record at k + 1; stepping only after a
    // failed test would offer the same player again after every No.
    ++next_record;
    PlayerRecord rec = DecodePlayer(bytes);
    // ContainsText finds nothing for an empty part; an empty search offers everyone.
    if (rec.SlotFree == 0 && (search.empty() || ContainsText(rec.CharacterName, search))) {
      return rec;
    }
  }
  // No match is left. Callers tell this result from a real player by the name alone.
  PlayerRecord blank;
  InitPlayerRecord(g, blank);
  blank.CharacterName = kBlankName;
  return blank;
}

// Offers the matches in file order, one at a time, in a single pass that does not return to a
// declined player. Running out of records and answering Q both give kBlankName, so MailMenu treats
// both as no choice.
Text ChooseRecipient(Context& g) {
  const Text path = g.config.DatabasePath.text() + "players.db";
  const auto players =
      g.files().OpenRecords(path.view(), PlayerRecord::kSize, Files::Mode::kExisting);
  WriteMarkup(g.term, "\v1\vpName \v0\vp(\v1\vwENTER\v0\vp=\v1\vpAll\v0\vp) : \v1\vw");
  const Text search = ReadLine(g.term, kSearchLength);
  WriteRawLine(g.term, "");
  WriteRawLine(g.term, "");

  RecordNo next_record = RecordNo::First();
  for (;;) {
    const PlayerRecord rec = NextMatchingPlayer(g, search, *players, next_record);
    const Text& name = rec.CharacterName;
    if (IsBlankName(name)) return kBlankName;
    WriteMarkup(g.term, "\v1\vbSend mail to \vw" + name + "\vb? " +
                       "\v0\vb(\v1\vcy\v0\vb/\v1\vcN\v0\vb/\v1\vcQ\v0\vb=\v1\vbQuit\v0\vb) : "
                       "\v1\vw");
    // Enter comes back as 'N', so it declines like the letter, and the default case moves on to
    // the next match.
    switch (ReadMailChoice(g, "YNQ", 'N').code()) {
      case 'Y':
        WriteRawLine(g.term, "Yeah get me a Tobbin the Mailboy!");
        return name;
      case 'Q':
        WriteRawLine(g.term, "Quit");
        return kBlankName;
      default:
        WriteRawLine(g.term, "Naw");
        break;
    }
  }
}

void MailMenu(Context& g, bool can_move) {
  PlayerRecord& player = g.caller.CurrentPlayer;
  Text to = kBlankName;
  for (;;) {
    WriteMarkup(g.term, "\v0\vX\vw");
    ClearScreen(g.term);
    WriteMarkupLine(g.term, "\v0\vb[\v1\vcCastle of Morvek Mail System\v0\vb]");
    WriteRawLine(g.term, "");
    WriteMarkupLine(g.term, "\v1\vwYou may indicate a partial name to find the player ...");
    WriteRawLine(g.term, "");
    to = ChooseRecipient(g);
    if (IsBlankName(to)) {
      WriteRawLine(g.term, "");
      WriteMarkupLine(g.term, "\v1\vyNo players have been selected!");
    } else if (to == player.CharacterName.text()) {
      WriteRawLine(g.term, "");
      WriteMarkupLine(g.term, "\v1\vyYou wanna send mail to yourself... Naw I don't think so! :)");
      // Clearing the name sends this case through the same "Try again?" question as an empty
      // choice and keeps it from reaching the editor below.
      to = kBlankName;
    }
    if (!IsBlankName(to)) break;
    WriteMarkup(g.term, "\v1\vbTry again? \v0\vb(\v1\vwy\v0\vb/\v1\vwN\v0\vb) : \v1\vw");
    if (ReadMailChoice(g, "YN", 'N') == 'Y') {
      WriteRawLine(g.term, "Yeah");
      continue;
    }
    WriteRawLine(g.term, "No Thanx");
    WriteRawLine(g.term, "");
    break;
  }

  if (!IsBlankName(to)) {
    MailBody body;
    MailEditor(g, body);
    // A cancelled or empty message shows only in its empty first line, so that line decides
    // whether SendMail runs.
    if (!body[0].empty()) {
      if (SendMail(g, player.CharacterName, to, body)) {
        WriteMarkupLine(g.term, "\v1\vyMessage is on its way to \vw" + to);
      } else {
        TellMailboxFull(g);
      }
    }
  }
  // Reached whether or not a message was sent: the menu has cleared the level screen, so it is
  // redrawn in full once the caller has pressed Enter.
  MailEnterPause(g, false);
  LevelRefresh what;
  what.full = true;
  what.bar = true;
  what.can_move = can_move;
  what.square_line_shown = false;
  what.describe_square = true;
  RefreshLevelScreen(g, what);
}

}  // namespace morvek
