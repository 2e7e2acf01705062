#include "session/linked_caller.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "db/player_record.h"
#include "door/helpers.h"
#include "door/markup.h"
#include "platform/linked_bbses.h"
#include "platform/net_address.h"
#include "platform/utf8_layer.h"
#include "session/account_file.h"
#include "session/dropfile.h"
#include "session/game.h"
#include "text/utf8.h"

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

// The tag of a server user "[TAG]Name", and the name after it; nothing for any other.
std::optional<std::string_view> BracketedTag(std::string_view server_user, std::string_view& name) {
  const std::size_t close = server_user.find(']');
  if (!server_user.starts_with('[') || close == std::string_view::npos) return std::nullopt;
  name = server_user.substr(close + 1);
  return server_user.substr(1, close - 1);
}

std::string MayLinkFrom(const LinkedBbs& bbs) {
  return bbs.tag + " may link from " + bbs.addresses + " only";
}

// On a listener of one BBS (--link TAG): "[TAG]Name" or "TAGName" with that BBS's tag, and
// no other.
Match MatchBound(const LinkedBbsFile& file, std::string_view server_user, std::string_view address,
                 std::string_view link_tag) {
  Match m;
  const std::string serves = "this listener serves " + Shown(link_tag) + " only (--link)";
  const LinkedBbs* bbs = file.Find(link_tag);
  if (bbs == nullptr) {
    m.fault = serves + ", and no BBS of that tag is listed";
    return m;
  }
  if (const std::optional<std::string_view> tag = BracketedTag(server_user, m.name)) {
    if (!SameTag(*tag, bbs->tag)) {
      m.fault = serves + ", and the link names the BBS " + Shown(*tag);
      return m;
    }
  } else if (StartsWithAnyCase(server_user, bbs->tag)) {
    m.name = server_user.substr(bbs->tag.size());
  } else {
    m.fault = serves + ", and the user name " + Shown(server_user) + " does not begin with its tag";
    return m;
  }
  if (bbs->Allows(address)) {
    m.bbs = bbs;
  } else {
    m.fault = MayLinkFrom(*bbs);
  }
  return m;
}

// On a listener of every BBS of the file: "[TAG]Name" names its tag; "TAGName" one of the
// listed tags that it begins with, among them the longest of those whose BBS may call from
// `address`.
Match MatchAny(const LinkedBbsFile& file, std::string_view server_user, std::string_view address) {
  Match m;
  if (const std::optional<std::string_view> tag = BracketedTag(server_user, m.name)) {
    const LinkedBbs* bbs = file.Find(*tag);
    if (bbs == nullptr) {
      m.fault = "no BBS of the tag " + Shown(*tag) + " is listed";
    } else if (!bbs->Allows(address)) {
      m.fault = MayLinkFrom(*bbs);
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
    m.fault = MayLinkFrom(*refused);
  } else {
    m.fault = "the user name " + Shown(server_user) + " begins with no listed tag";
  }
  return m;
}

struct Refusal {
  std::string log;  // for the sysop
  Text caller;      // for the caller's screen
};

// A name as a BBS sent it, in the game's CP437. A BBS that keeps its users' names in UTF-8
// sends them so whatever its caller's terminal, and one that keeps CP437 sends bytes that
// are seldom valid UTF-8 past ASCII: a name that is valid UTF-8 is read as UTF-8, any other
// as CP437 bytes, so that one caller is one player on a CP437 and a UTF-8 listener alike.
struct SentName {
  std::string cp437;                // '?' in the place of a character CP437 has not
  std::optional<char32_t> lacking;  // the first such character
};

SentName ReadSentName(std::string_view sent) {
  SentName name;
  std::size_t i = 0;
  while (i < sent.size()) {
    const Utf8Sequence s = ReadUtf8(sent, i);
    if (s.kind != Utf8Sequence::Kind::kCharacter || !s.canonical) return {std::string(sent), {}};
    const int byte = Utf8Layer::ByteForCodePoint(s.code_point);
    if (byte < 0 && !name.lacking) name.lacking = s.code_point;
    name.cp437.push_back(byte < 0 ? '?' : static_cast<char>(byte));
    i += s.length;
  }
  return name;
}

// "U+0141".
std::string CodePointText(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  return text;
}

// The tagged name of `name` sent by the BBS `bbs`, or the refusal.
std::optional<Text> TaggedName(const LinkedBbs& bbs, std::string_view name, Refusal& refusal) {
  const SentName sent = ReadSentName(name);
  if (sent.lacking) {
    const std::string code = CodePointText(*sent.lacking);
    refusal = {bbs.tag + " sent the user name " + Shown(sent.cp437) + ", and CP437 has no " + code,
               Text::Bytes("The game cannot keep a character of your name (" + code +
                           "). Please tell your sysop.")};
    return std::nullopt;
  }
  Text problem;
  const std::optional<Text> clean = CleanAccountName(Text::Bytes(sent.cp437), problem);
  if (!clean) {
    refusal = {bbs.tag + " sent the user name " + Shown(sent.cp437) + ": " + problem.str(),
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
  const Match match = g.link_tag.empty()
                          ? MatchAny(*file, handshake.server_user, address)
                          : MatchBound(*file, handshake.server_user, address, g.link_tag);
  if (match.bbs == nullptr) {
    refusal = {match.fault, kNotLinked};
    return std::nullopt;
  }
  // Every tunnel's sshd, and every program of this machine, connects from here: a link from
  // this machine shows nothing of the BBS that sent it but the port it came to.
  if (g.link_tag.empty() && !g.trust_local_links && g.platform.IsOwnAddress(address)) {
    refusal = {"a link of " + match.bbs->tag +
                   " from this machine (a tunnel) is taken only on a listener of its own "
                   "(morvek-door --rlogin --link " +
                   match.bbs->NameTag() + ")",
               kNotLinked};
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
  g.term.login.LinkedTag = Text::Bytes(match.bbs->NameTag());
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
  g.term.login.Alias = *name;
  PutNameInDropFile(g, *name);
  return true;
}

}  // namespace morvek
