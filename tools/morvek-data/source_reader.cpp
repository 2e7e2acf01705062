/*
 * Turns TOML documents and plain text files into checked values, with their texts converted from
 * UTF-8 to CP437. Problems go to the caller's Faults instead of being thrown, and reading goes on
 * where it can, so one run may report several. A TableReader works on one table of a parsed
 * document: its getters fetch a node through Field, check it and report through Fail. It keeps
 * references to the table and the faults, so both must outlive it. The pointers from TablesOf
 * likewise point into the parsed root.
 */
#include "source_reader.h"

#include <fstream>
#include <sstream>

#include "cp437_text.h"

namespace morvek::data {

std::optional<toml::table> ParseTomlFile(const std::string& path, Faults& faults) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    AddFault(faults, path, "missing (cannot be read)");
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  try {
    // The path is passed along for the parser's own source records; line numbers for faults come
    // from the nodes and from the exception.
    return toml::parse(text.str(), path);
  } catch (const toml::parse_error& e) {
    AddFault(faults, path + ":" + std::to_string(e.source().begin.line),
             std::string(e.description()));
    return std::nullopt;
  }
}

std::string WhereOf(const std::string& path, const toml::node& node) {
  const auto line = node.source().begin.line;
  // Parsed nodes count lines from 1; a line of 0 means the node has no source position, so the
  // path stands alone.
  return line > 0 ? path + ":" + std::to_string(line) : path;
}

std::vector<const toml::table*> TablesOf(const toml::table& root, std::string_view key,
                                         const std::string& path, Faults& faults) {
  std::vector<const toml::table*> tables;
  const toml::node* node = root.get(key);
  // An empty array is not an array of tables for toml++, so "key = []" is reported just like a
  // missing key. Passing this check is also what makes as_table() non-null for each element below.
  if (node == nullptr || !node->is_array_of_tables()) {
    AddFault(faults, path,
             "missing field '" + std::string(key) + "' (a list of [[" + std::string(key) +
                 "]] sections)");
    return tables;
  }
  for (const toml::node& element : *node->as_array()) tables.push_back(element.as_table());
  return tables;
}

TableReader::TableReader(const toml::table& table, std::string path, std::string what,
                         Faults& faults)
    : table_(table), path_(std::move(path)), what_(std::move(what)), faults_(faults) {}

void TableReader::Fail(const toml::node& at, std::string what) {
  // Nothing sets this back to true, so one fault marks the reader for good.
  ok_ = false;
  AddFault(faults_, WhereOf(path_, at), what_ + ": " + what);
}

const toml::node* TableReader::Field(std::string_view key) {
  const toml::node* node = table_.get(key);
  // A missing field has no node of its own, so the fault points at the table's line.
  if (node == nullptr) Fail(table_, "missing field '" + std::string(key) + "'");
  return node;
}

std::optional<std::int64_t> TableReader::Int(std::string_view key, std::int64_t lo,
                                             std::int64_t hi) {
  const toml::node* node = Field(key);
  if (node == nullptr) return std::nullopt;
  // The exact form does no conversion: 3.0 or "3" is refused, not turned into 3.
  const auto value = node->value_exact<std::int64_t>();
  if (!value) {
    Fail(*node, "field '" + std::string(key) + "' must be a whole number");
    return std::nullopt;
  }
  // Both ends belong to the range: with lo 1 and hi 10, 10 passes and 11 is a fault.
  if (*value < lo || *value > hi) {
    Fail(*node, "field '" + std::string(key) + "' is " + std::to_string(*value) +
                    ", outside its range " + std::to_string(lo) + " to " + std::to_string(hi));
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> TableReader::Convert(const toml::node& node, std::string_view key,
                                                std::size_t capacity) {
  const auto value = node.value_exact<std::string>();
  if (!value) {
    Fail(node, "field '" + std::string(key) + "' must be a text in quotes");
    return std::nullopt;
  }
  std::string problem;
  auto bytes = Utf8ToCp437(*value, problem);
  if (!bytes) {
    Fail(node, "field '" + std::string(key) + "': " + problem);
    return std::nullopt;
  }
  // Measured after conversion, as one CP437 byte is one character: "é" takes two bytes in UTF-8
  // but counts as 1 here. A text of exactly the capacity fits.
  if (bytes->size() > capacity) {
    Fail(node, "field '" + std::string(key) + "' is " + std::to_string(bytes->size()) +
                   " characters, more than its capacity of " + std::to_string(capacity));
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::string> TableReader::Str(std::string_view key, std::size_t capacity) {
  const toml::node* node = Field(key);
  if (node == nullptr) return std::nullopt;
  return Convert(*node, key, capacity);
}

std::optional<std::vector<std::string>> TableReader::StrList(std::string_view key,
                                                             std::size_t count,
                                                             std::size_t capacity) {
  const toml::node* node = Field(key);
  if (node == nullptr) return std::nullopt;
  const toml::array* array = node->as_array();
  if (array == nullptr || array->size() != count) {
    Fail(*node,
         "field '" + std::string(key) + "' must be a list of " + std::to_string(count) + " texts");
    return std::nullopt;
  }
  std::vector<std::string> out;
  // A bad element does not end the loop, so each one gets its own fault; the partly filled list is
  // then dropped.
  bool all = true;
  for (std::size_t i = 0; i < count; ++i) {
    // Elements are numbered from 1 in messages: the first of "names" is reported as "names[1]".
    auto text =
        Convert((*array)[i], std::string(key) + "[" + std::to_string(i + 1) + "]", capacity);
    if (text) {
      out.push_back(std::move(*text));
    } else {
      all = false;
    }
  }
  if (!all) return std::nullopt;
  return out;
}

// Goes through Fail, so an unknown key also turns ok() false; call this before relying on ok().
void TableReader::CheckKeys(std::initializer_list<std::string_view> known) {
  for (const auto& [key, node] : table_) {
    bool found = false;
    for (const std::string_view k : known) found = found || key.str() == k;
    if (!found) Fail(node, "unknown field '" + std::string(key.str()) + "'");
  }
}

std::vector<Located<std::string>> ReadTextLinesSource(const std::string& path, std::size_t capacity,
                                                      Faults& faults) {
  std::vector<Located<std::string>> lines;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    AddFault(faults, path, "missing (cannot be read)");
    return lines;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before any line is skipped, so it stays the line number in the file.
    ++number;
    // The file is opened in binary, so the CR of a CR LF ending is still here; a line holding only
    // CR becomes empty and is reported below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string where = path + ":" + std::to_string(number);
    if (line.empty()) {
      AddFault(faults, where, "empty line (every line is a message of its own)");
      continue;
    }
    std::string problem;
    auto bytes = Utf8ToCp437(line, problem);
    if (!bytes) {
      AddFault(faults, where, problem);
      continue;
    }
    if (bytes->size() > capacity) {
      AddFault(faults, where,
               "line is " + std::to_string(bytes->size()) +
                   " characters, more than its capacity of " + std::to_string(capacity));
      continue;
    }
    // Rejected lines leave no gap, so an index in the result can differ from the file's line; the
    // stored position keeps the link.
    lines.push_back({std::move(*bytes), where});
  }
  return lines;
}

}  // namespace morvek::data
