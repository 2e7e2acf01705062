#include "platform/password.h"

#include <crypt.h>

#include <cstring>
#include <memory>

namespace morvek {
namespace {

// crypt_data is large (tens of kilobytes): kept off the stack, and wiped after use since it
// held the password.
struct CryptScratch {
  CryptScratch() : data(std::make_unique<crypt_data>()) { std::memset(data.get(), 0, sizeof *data); }
  ~CryptScratch() { explicit_bzero(data.get(), sizeof *data); }
  std::unique_ptr<crypt_data> data;
};

std::optional<std::string> Crypt(std::string_view password, const char* setting) {
  // crypt() takes a C string: a password with a NUL byte in it would be cut there.
  if (password.find('\0') != std::string_view::npos) return std::nullopt;
  std::string phrase(password);
  CryptScratch scratch;
  const char* out = crypt_rn(phrase.c_str(), setting, scratch.data.get(), sizeof *scratch.data);
  explicit_bzero(phrase.data(), phrase.size());
  // Failures give null or a string starting with '*'.
  if (out == nullptr || out[0] == '*') return std::nullopt;
  return std::string(out);
}

}  // namespace

std::optional<std::string> HashPassword(std::string_view password) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting) == nullptr) {
    return std::nullopt;
  }
  return Crypt(password, setting);
}

bool PasswordMatches(std::string_view password, const std::string& hash) {
  if (hash.empty() || hash[0] == '*' || hash[0] == '!') return false;
  const std::optional<std::string> computed = Crypt(password, hash.c_str());
  if (!computed || computed->size() != hash.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < hash.size(); ++i) {
    difference |= static_cast<unsigned char>((*computed)[i] ^ hash[i]);
  }
  return difference == 0;
}

}  // namespace morvek
