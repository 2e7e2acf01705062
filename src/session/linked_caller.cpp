#include "session/linked_caller.h"

#include <optional>
#include <string>
#include <string_view>

#include "db/player_record.h"
#include "door/helpers.h"
#include "door/markup.h"
#include "platform/linked_bbses.h"
#include "platform/net_address.h"
#include "session/account_file.h"
#include "session/dropfile.h"
#include "session/game.h"

namespace morvek {
namespace {

constexpr std::size_t kStoredNameLength = decltype(PlayerRecord::UserName)::kCapacity;
constexpr std::string_view kGameRequest = "xtrn=";
const Text kNotLinked = "This BBS is not linked to the game here. Please tell your sysop.";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithAnyCase(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (std::size_t i = 0; i < start.size(); ++i) {
    if (Lower(text[i]) != Lower(start[i])) return false;
  }
  return true;
}

// What the client sent, fit for a line of the log or the screen: control bytes shown as
// '?', at most `most` bytes.
std::string Shown(std::string_view bytes, std::size_t most = 40) {
  std::string shown;
  for (char c : bytes.substr(0, most)) {
    const auto b = static_cast<std::uint8_t>(c);
    shown += b < 0x20 || b == 0x7F || b == 0xFF ? '?' : c;
  }
  if (bytes.size() > most) shown += "...";
  return shown;
}

// The BBS that a server user names and the name after its tag; `fault` says for the log
// why there is none.
struct Match {
  const LinkedBbs* bbs = nullptr;
  std::string_view name;
  std::string fault;
};

// "[TAG]Name" names its tag; "TAGName" one of the listed tags that it begins with, among
// them the longest of those whose BBS may call from `address`.
Match MatchBbs(const LinkedBbsFile& file, std::string_view server_user, std::string_view address) {
  Match m;
  const std::size_t close = server_user.find(']');
  if (server_user.starts_with('[') && close != std::string_view::npos) {
    const std::string_view tag = server_user.substr(1, close - 1);
    m.name = server_user.substr(close + 1);
    const LinkedBbs* bbs = file.Find(tag);
    if (bbs == nullptr) {
      m.fault = "no BBS of the tag " + Shown(tag) + " is listed";
    } else if (!bbs->Allows(address)) {
      m.fault = bbs->tag + " may link from " + bbs->addresses + " only";
    } else {
      m.bbs = bbs;
    }
    return m;
  }
  const LinkedBbs* refused = nullptr;
  for (const LinkedBbsFile::Line& line : file.lines) {
    const LinkedBbs* bbs = line.bbs ? &*line.bbs : nullptr;
    if (bbs == nullptr || !StartsWithAnyCase(server_user, bbs->tag)) continue;
    const LinkedBbs*& best = bbs->Allows(address) ? m.bbs : refused;
    if (best == nullptr || best->tag.size() < bbs->tag.size()) best = bbs;
  }
  if (m.bbs != nullptr) {
    m.name = server_user.substr(m.bbs->tag.size());
  } else if (refused != nullptr) {
    m.fault = refused->tag + " may link from " + refused->addresses + " only";
  } else {
    m.fault = "the user name " + Shown(server_user) + " begins with no listed tag";
  }
  return m;
}

struct Refusal {
  std::string log;  // for the sysop
  Text caller;      // for the caller's screen
};

// The tagged name of `name` sent by the BBS `bbs`, or the refusal.
std::optional<Text> TaggedName(const LinkedBbs& bbs, std::string_view name, Refusal& refusal) {
  Text problem;
  const std::optional<Text> clean = CleanAccountName(Text::Bytes(std::string(name)), problem);
  if (!clean) {
    refusal = {bbs.tag + " sent the user name " + Shown(name) + ": " + problem.str(),
               name.find_first_not_of(' ') == std::string_view::npos
                   ? Text("Your BBS sent no user name. Please tell your sysop.")
                   : problem};
    return std::nullopt;
  }
  const Text tagged = Text::Bytes(bbs.NameTag() + ":") + *clean;
  if (tagged.size() > kStoredNameLength) {
    refusal = {"the name " + tagged.str() + " is longer than the " +
                   std::to_string(kStoredNameLength) + " characters a player's record keeps",
               Text("Your name with your BBS's tag is longer than the game keeps (") +
                   NumToText(static_cast<int>(kStoredNameLength)) + " characters)."};
    return std::nullopt;
  }
  return tagged;
}

// Checks the link, and holds its BBS's node; the name the caller plays as, or the refusal.
std::optional<Text> Admit(Game& g, const RloginHandshake& handshake, const std::string& address,
                          Refusal& refusal) {
  if (StartsWithAnyCase(handshake.terminal, kGameRequest)) {
    std::string_view code = std::string_view(handshake.terminal).substr(kGameRequest.size());
    code = code.substr(0, code.find('/'));
    if (!g.door_settings.IsGameCode(code)) {
      refusal = {
          "it asks for the game " + Shown(code) + ", and this game's code is " +
              g.door_settings.game_code,
          Text::Bytes("There is no game " + Shown(code, 16) + " here. Please tell your sysop.")};
      return std::nullopt;
    }
  }
  const std::optional<LinkedBbsFile> file =
      g.bbses_path.empty() ? std::nullopt : ReadLinkedBbses(g.files(), g.bbses_path);
  if (!file) {
    refusal = {"no file of BBSes " + (g.bbses_path.empty() ? "(--bbses)" : g.bbses_path) +
                   " (morvek-data bbs makes one)",
               kNotLinked};
    return std::nullopt;
  }
  const Match match = MatchBbs(*file, handshake.server_user, address);
  if (match.bbs == nullptr) {
    refusal = {match.fault, kNotLinked};
    return std::nullopt;
  }
  const std::optional<Text> name = TaggedName(*match.bbs, match.name, refusal);
  if (!name) return std::nullopt;
  const Text lock_path = g.config.DatabasePath.text() + "bbses.lck";
  g.bbs_node = TakeBbsNode(g.files(), lock_path.view(), *match.bbs);
  if (!g.bbs_node) {
    refusal = {"every one of the " + std::to_string(match.bbs->nodes) + " nodes of " +
                   match.bbs->tag + " is in use",
               "Every node of your BBS is in use here, please call again later."};
    return std::nullopt;
  }
  g.term.login.linked_tag = Text::Bytes(match.bbs->NameTag());
  return name;
}

}  // namespace

bool LinkedCallerLogIn(Game& g) {
  const std::optional<RloginHandshake> handshake = g.platform.RloginCaller();
  if (!handshake) return false;
  const std::string address = CanonicalAddress(g.platform.CallerAddress());
  const std::string from = address.empty() ? "an unknown address" : address;
  Refusal refusal;
  const std::optional<Text> name = Admit(g, *handshake, address, refusal);
  if (!name) {
    LocalLine(g.term, Text::Bytes("A link from " + from + " refused: " + refusal.log + "."));
    WriteRawLine(g.term, {});
    WriteRawLine(g.term, refusal.caller);
    return false;
  }
  LocalLine(g.term, *name + Text::Bytes(" linked from " + from));
  g.term.login.UserName = *name;
  g.term.login.alias = *name;
  PutNameInDropFile(g, *name);
  return true;
}

}  // namespace morvek
