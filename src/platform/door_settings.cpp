/*
 * Turns TOML text into a DoorSettings that starts from its defaults, so a key left out keeps its
 * default value. ReadDoorSettings fetches the text, ParseDoorSettings parses it and hands each
 * known table to its reader, and every fault found on the way ends in Fail. The settings are built
 * in a local object, so a throw halfway leaves the caller with nothing half-filled. The two member
 * functions answer questions about the finished settings.
 */
#include "platform/door_settings.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>

namespace morvek {
namespace {

// Never returns, which lets callers use a checked optional or pointer right after the call.
[[noreturn]] void Fail(const std::string& path, const toml::source_region& where,
                       const std::string& fault) {
  const std::string line = where.begin.line > 0 ? "line " + std::to_string(where.begin.line) + " "
                                                : std::string();
  throw FileError{EINVAL, "read " + line + "(" + fault + ") of", path};
}

void ReadLogin(const toml::table& login, const std::string& path, DoorSettings& settings) {
  for (const auto& [key, node] : login) {
    const std::string name(key.str());
    if (name == "trusted") {
      const toml::array* list = node.as_array();
      if (list == nullptr) Fail(path, node.source(), "trusted is a list of addresses and networks");
      for (const toml::node& entry : *list) {
        // An entry that is not a string gives no text and so no network, and fails like an
        // unreadable address.
        const std::optional<std::string_view> text = entry.value<std::string_view>();
        const std::optional<Network> network = text ? ParseNetwork(*text) : std::nullopt;
        if (!network) {
          Fail(path, entry.source(),
               "trusted takes addresses and networks such as \"192.0.2.7\" or \"10.0.0.0/8\"");
        }
        settings.trusted.push_back(*network);
      }
    } else if (name == "new_accounts_per_hour") {
      // value_exact does no conversion: 3.0 or "3" is refused, not turned into 3.
      const std::optional<std::int64_t> n = node.value_exact<std::int64_t>();
      if (!n || *n < 0 || *n > kMostNewAccountsPerHour) {
        Fail(path, node.source(),
             "new_accounts_per_hour is a whole number from 0 to " +
                 std::to_string(kMostNewAccountsPerHour));
      }
      // The range check above makes this narrowing lossless.
      settings.new_accounts_per_hour = static_cast<int>(*n);
    } else if (name == "approve_new_accounts") {
      const std::optional<bool> on = node.value_exact<bool>();
      if (!on) Fail(path, node.source(), "approve_new_accounts is true or false");
      settings.approve_new_accounts = *on;
    } else {
      Fail(path, node.source(), "no setting " + name + " in [login]");
    }
  }
}

// A game code: letters, digits, '_' and '-', as BBS packages write their doors' codes.
bool IsCode(std::string_view code) {
  if (code.empty() || code.size() > kMostGameCodeLength) return false;
  return std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

// ASCII only, whatever the locale; other bytes pass unchanged.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void ReadRlogin(const toml::table& rlogin, const std::string& path, DoorSettings& settings) {
  for (const auto& [key, node] : rlogin) {
    const std::string name(key.str());
    if (name != "game_code") Fail(path, node.source(), "no setting " + name + " in [rlogin]");
    const std::optional<std::string_view> code = node.value_exact<std::string_view>();
    if (!code || !IsCode(*code)) {
      Fail(path, node.source(),
           "game_code is 1 to " + std::to_string(kMostGameCodeLength) +
               " letters, digits, _ or -, such as \"MORVEK\"");
    }
    // Copied because the view points into the parsed tree, which is gone once ParseDoorSettings
    // returns.
    settings.game_code = std::string(*code);
  }
}

}  // namespace

bool DoorSettings::IsGameCode(std::string_view code) const {
  // The sizes must be compared first: std::equal is given no end for game_code and would read past
  // a shorter one.
  return code.size() == game_code.size() &&
         std::equal(code.begin(), code.end(), game_code.begin(),
                    [](char a, char b) { return Upper(a) == Upper(b); });
}

bool DoorSettings::Trusts(std::string_view address) const {
  return std::any_of(trusted.begin(), trusted.end(),
                     [&](const Network& n) { return n.Contains(address); });
}

DoorSettings ParseDoorSettings(std::string_view text, const std::string& path) {
  toml::table root;
  try {
    // The path only labels the source; the text is already in memory.
    root = toml::parse(text, path);
  } catch (const toml::parse_error& e) {
    Fail(path, e.source(), std::string(e.description()));
  }
  DoorSettings settings;
  for (const auto& [key, node] : root) {
    const std::string name(key.str());
    // A plain value such as login = 1 is refused as well, with the same message as an unknown
    // table.
    if (name == "login" && node.is_table()) {
      ReadLogin(*node.as_table(), path, settings);
    } else if (name == "rlogin" && node.is_table()) {
      ReadRlogin(*node.as_table(), path, settings);
    } else {
      Fail(path, node.source(), "no table [" + name + "]");
    }
  }
  return settings;
}

DoorSettings ReadDoorSettings(Files& files, std::string_view dos_path) {
  const std::optional<std::string> text = files.ReadAll(dos_path);
  if (!text) return DoorSettings();
  // Faults name the host's path, not the DOS spelling.
  return ParseDoorSettings(*text, files.HostPath(dos_path));
}

}  // namespace morvek
