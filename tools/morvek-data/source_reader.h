// Reading the TOML content sources: fields with their ranges and capacities, every problem
// reported with the file and line it stands on.
#pragma once

#include <toml++/toml.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content_set.h"

namespace morvek::data {

// Parses a TOML file; nullopt (with a fault naming the line) when it is missing or malformed.
std::optional<toml::table> ParseTomlFile(const std::string& path, Faults& faults);

// "path:line" of a node.
std::string WhereOf(const std::string& path, const toml::node& node);

// The tables of the array `key` in `root` ([[key]] sections), in file order; a fault when the
// array is missing or holds something other than tables.
std::vector<const toml::table*> TablesOf(const toml::table& root, std::string_view key,
                                         const std::string& path, Faults& faults);

// The fields of one table. Each getter adds a fault and returns nullopt when the field is
// missing, has the wrong type, lies outside its range or is longer than its capacity.
class TableReader {
 public:
  TableReader(const toml::table& table, std::string path, std::string what, Faults& faults);

  std::string Where() const { return WhereOf(path_, table_); }
  std::optional<std::int64_t> Int(std::string_view key, std::int64_t lo, std::int64_t hi);
  // The CP437 bytes of a text field of `capacity` characters.
  std::optional<std::string> Str(std::string_view key, std::size_t capacity);
  // An array of exactly `count` texts of `capacity` characters each.
  std::optional<std::vector<std::string>> StrList(std::string_view key, std::size_t count,
                                                  std::size_t capacity);
  // A fault for every key not in `known` (a misspelt field name).
  void CheckKeys(std::initializer_list<std::string_view> known);
  // True when no getter of this reader has found a fault.
  bool ok() const { return ok_; }

 private:
  const toml::node* Field(std::string_view key);
  std::optional<std::string> Convert(const toml::node& node, std::string_view key,
                                     std::size_t capacity);
  void Fail(const toml::node& at, std::string what);

  const toml::table& table_;
  std::string path_;
  std::string what_;
  Faults& faults_;
  bool ok_ = true;
};

// The lines of a UTF-8 text file as CP437, each at most `capacity` characters and not empty;
// LF and CR LF both end a line. Faults name the file and line.
std::vector<Located<std::string>> ReadTextLinesSource(const std::string& path, std::size_t capacity,
                                                      Faults& faults);

}  // namespace morvek::data
