// The settings of the door host (door.toml in the game directory, which morvek-door hands to
// the game): what a game served without a BBS needs beyond MORVEK.CFG. A TOML file of
// tables, one per concern; a missing file means the defaults.
//
//   [login]                       callers who log in to the game (morvek-door --login)
//   trusted = ["192.0.2.0/24"]    addresses and networks the per-address rules leave alone
//   new_accounts_per_hour = 3     new accounts one address may make in an hour (0: none)
//   approve_new_accounts = false  a new account waits for the sysop before it may play
//
//   [rlogin]                      callers linked from other BBSes (morvek-door --rlogin)
//   game_code = "MORVEK"          the code a link's "xtrn=CODE" terminal type must name
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/net_address.h"

namespace morvek {

inline constexpr std::string_view kDefaultGameCode = "MORVEK";
inline constexpr std::size_t kMostGameCodeLength = 16;

struct DoorSettings {
  std::vector<Network> trusted;
  int new_accounts_per_hour = 3;
  bool approve_new_accounts = false;
  std::string game_code = std::string(kDefaultGameCode);

  // True when canonical address `address` is in one of the trusted networks.
  bool Trusts(std::string_view address) const;
  // True when `code` names this game: game_code, the case of a-z aside.
  bool IsGameCode(std::string_view code) const;
};

inline constexpr int kMostNewAccountsPerHour = 3600;

// Reads the settings from the TOML text `text` of file `path`. A file that is not TOML, or
// holds an unknown table or key, a value of the wrong kind or out of range, throws FileError
// (EINVAL) whose operation names the line and the fault.
DoorSettings ParseDoorSettings(std::string_view text, const std::string& path);
// The settings of file `dos_path`: the defaults when it does not exist.
DoorSettings ReadDoorSettings(Files& files, std::string_view dos_path);

}  // namespace morvek
