#include "messages/mail.h"

#include "session/game.h"

namespace morvek {

Text MailFilePath(Game& g, int n) { return {}; }
bool ReadMailFile(Game& g, int n, MailMessage& message) { return false; }
Text NextFreeMailFile(Game& g) { return {}; }
void SendMail(Game& g, const Text& sender, const Text& recipient, const MailBody& body) {}
void ReadNewMail(Game& g, const Text& name) {}
void ShowMail(Game& g, const MailMessage& message) {}
void MailEditor(Game& g, MailBody& body) {}
void MailMenu(Game& g, PlayerRecord& player, bool can_move) {}
Text ChooseRecipient(Game& g) { return "BLANK"; }
PlayerRecord NextMatchingPlayer(Game& g, const Text& search, RecordFile& players,
                                std::uint32_t& next_record) {
  return {};
}

}  // namespace morvek
