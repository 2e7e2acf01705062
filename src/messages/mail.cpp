/*
 * Keeps mail as numbered text files, one message each, whose first line is the status: KEEP while
 * unread, READ once dealt with. SendMail takes the lowest free number under the mail lock and
 * writes the file; ReadNewMail walks the numbers from 0, shows the messages for one name, offers a
 * reply and marks them READ. A READ file is not removed but stays until its number is used again,
 * which keeps the numbers without gaps for that walk.
 */
#include "messages/mail.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/helpers.h"
#include "door/input.h"
#include "door/markup.h"
#include "messages/mail_prompt.h"
#include "platform/files.h"
#include "play/context.h"
#include "play/log.h"

namespace morvek {
namespace {

// Lengths the reader takes from each line of a mail file.
constexpr std::size_t kStatusLength = 10;
constexpr std::size_t kNameLength = 20;
constexpr std::size_t kDateLength = 8;
constexpr std::size_t kTimeLength = 5;
constexpr std::size_t kFirstLineProbe = 80;

// Held while a mail number is chosen and its file written, so that two nodes never pick
// the same number. The lock lives on an empty file beside the mail files.
std::unique_ptr<RecordFile> LockMail(Context& g) {
  // The caller must keep the returned pointer in scope until its mail file is written.
  const Text path = g.config.DatabasePath.text() + "mail.lck";
  auto lock = g.files().OpenRecords(path.view(), 1, Files::Mode::kCreate);
  lock->LockWhole();
  return lock;
}

// A line the file lacks reads as empty, so a short file still fills a whole message.
Text LineOf(const std::vector<std::string>& lines, std::size_t i, std::size_t length) {
  if (i >= lines.size()) return {};
  Text t = Text::Bytes(lines[i]);
  t.Cut(length);
  return t;
}

void WriteMailFile(Context& g, const Text& path, const MailMessage& m) {
  // This order is the file format: ReadMailFile takes these five by index 0 to 4 and the body from
  // index 5 on.
  std::vector<std::string> lines = {m.MailStatus.str(), m.Recipient.str(), m.Sender.str(),
                                    m.Date.str(), m.Time.str()};
  for (const Text& line : m.Body) lines.push_back(line.str());
  g.files().WriteAll(path.view(), JoinCrLf(lines));
}

// The sender a reader sees is cut to 20 characters, so mail from a long CastleName is
// recognised by its first 20.
bool FromCastle(Context& g, const Text& sender) {
  Text castle = g.config.CastleName.text();
  castle.Cut(kNameLength);
  return sender == castle;
}

}  // namespace

Text MailFilePath(Context& g, int n) {
  return g.config.DatabasePath.text() + "mail" + NumToTextPadded(n, 4, '0') + ".db";
}

bool ReadMailFile(Context& g, int n, MailMessage& message) {
  const auto lines = ReadTextLines(g.files(), MailFilePath(g, n).view());
  if (!lines) return false;
  message.MailStatus = LineOf(*lines, 0, kStatusLength);
  message.Recipient = LineOf(*lines, 1, kNameLength);
  message.Sender = LineOf(*lines, 2, kNameLength);
  message.Date = LineOf(*lines, 3, kDateLength);
  message.Time = LineOf(*lines, 4, kTimeLength);
  for (int i = 0; i < kMailBodyLines; ++i) {
    message.Body[i] = LineOf(*lines, 5 + i, Text::kMax);
  }
  return true;
}

// Call this with the mail lock held and keep it until the file is written, as the path returned is
// not reserved in any other way.
std::optional<Text> NextFreeMailFile(Context& g) {
  for (int n = 0; n < kMailNumbers; ++n) {
    const Text path = MailFilePath(g, n);
    const auto lines = ReadTextLines(g.files(), path.view());
    // A number is free when its file cannot be read or its status is READ. A file with no lines
    // has an empty status, so its number counts as taken.
    if (!lines || LineOf(*lines, 0, kFirstLineProbe) == Text("READ")) return path;
  }
  return std::nullopt;
}

bool SendMail(Context& g, const Text& sender, const Text& recipient, const MailBody& body) {
  // The lock spans both the choice of the number and WriteMailFile, and goes when the function
  // returns.
  const auto lock = LockMail(g);
  const std::optional<Text> path = NextFreeMailFile(g);
  if (!path) {
    WriteLog(g, "The castle's mailbox is full: mail from " + sender + " to " + recipient +
                    " was not sent at " + TimeText(g.term) + " on " + DateText(g.term));
    return false;
  }
  MailMessage m;
  m.MailStatus = "KEEP";
  m.Recipient = recipient;
  m.Sender = sender;
  m.Date = DateText(g.term);
  m.Time = TimeText(g.term);
  m.Body = body;
  WriteMailFile(g, *path, m);
  return true;
}

void TellMailboxFull(Context& g) {
  WriteMarkupLine(g.term, "\v1\vrThe castle's mailbox is full! Your message was not sent.");
}

void ReadNewMail(Context& g, const Text& name) {
  MailMessage m;
  // The first number without a readable file ends the walk. Since new mail takes the lowest free
  // number, no later one is expected to be in use.
  for (int n = 0; n < kMailNumbers && ReadMailFile(g, n, m); ++n) {
    if (!(m.Recipient == name) || !(m.MailStatus == Text("KEEP"))) continue;
    ShowMail(g, m);
    WriteRawLine(g.term, "");
    const bool from_castle = FromCastle(g, m.Sender);
    if (!from_castle) {
      WriteMarkup(g.term,
                  "\v0\vr(\v1\vwR\v0\vr)\v1\vreply to Message, "
                  "\v0\vr(\v1\vwENTER\v0\vr)\v1\vr=Delete \v0\vr: \v1\vw");
    } else {
      WriteMarkup(g.term, "\v0\vr(\v1\vwENTER\v0\vr)\v1\vr=Delete \v0\vr: \v1\vw");
    }
    const Key key = ReadMailChoice(g, "R", Key::kEnter);
    // For mail from the castle, R is not offered and is treated like Enter.
    if (key == 'R' && !from_castle) {
      WriteRaw(g.term, "Reply");
      MailBody reply;
      MailEditor(g, reply);
      // An empty first line means no reply is sent, whatever the other lines hold, and the message
      // is still marked READ below.
      if (!reply[0].empty()) {
        // The message being answered is still KEEP on disk here, so the reply cannot be given its
        // number and then be overwritten by the write below.
        if (SendMail(g, name, m.Sender, reply)) {
          WriteMarkupLine(g.term, "\v1\vyMessage is on its way to \vw" + m.Sender);
        } else {
          TellMailboxFull(g);
        }
        MailEnterPause(g, true);
      }
    } else {
      WriteRaw(g.term, "Delete");
    }
    // Until this point the file is unchanged, so if the call ends at the prompt or in the editor
    // the message is still new. The date and time of sending are replaced by those of reading.
    m.MailStatus = "READ";
    m.Date = DateText(g.term);
    m.Time = TimeText(g.term);
    // Taken only now, so that other nodes are not held up while the reader decides, and after
    // SendMail has let go of its own lock.
    const auto lock = LockMail(g);
    WriteMailFile(g, MailFilePath(g, n), m);
  }
}

void ShowMail(Context& g, const MailMessage& message) {
  ClearScreen(g.term);
  WriteMarkupLine(g.term, "\v1\vc" + CenterText(message.Sender + " sent this on " + message.Date +
                                               " at about " + message.Time,
                                           79));
  WriteRawLine(g.term, "");
  DrawMailRule(g, true);
  MoveCursor(g.term, 1, 4);
  WriteMarkup(g.term, "\v1\vw");
  // Body lines go out raw, so a 0x0B in a message is not acted on as a colour code; they keep the
  // colour set just before.
  for (const Text& line : message.Body) WriteRawLine(g.term, line);
  DrawMailRule(g, false);
}

}  // namespace morvek
