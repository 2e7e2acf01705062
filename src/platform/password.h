// Password hashes in the system's crypt(3) format, made and checked by libxcrypt. New
// hashes are yescrypt ("$y$...") with a fresh random salt; a stored hash of any method the
// library knows is checked by its own prefix.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvek {

// The hash of `password`, or nullopt when the library cannot make one (no random source).
std::optional<std::string> HashPassword(std::string_view password);

// True when `password` gives `hash`. An empty or malformed hash never matches.
bool PasswordMatches(std::string_view password, const std::string& hash);

}  // namespace morvek
