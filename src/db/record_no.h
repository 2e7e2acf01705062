// RecordNo: the place of one record in a file of fixed-size records (players.db, mazes.db,
// playmaze.db), counted from 1. "No record" is not a RecordNo: a lookup that may find
// nothing returns std::optional<RecordNo>, and appending is a call of its own. The file
// layer's numbers (RecordFile, where 0 appends) are met only in the calls at the end of this
// header.
#pragma once

#include <compare>
#include <cstdint>
#include <ostream>
#include <span>
#include <stdexcept>

#include "platform/files.h"

namespace morvek {

class RecordNo {
 public:
  // Record n, counted from 1; 0 names no record and is refused.
  constexpr explicit RecordNo(std::uint32_t n) : n_(n) {
    if (n == 0) throw std::invalid_argument("record numbers count from 1");
  }
  static constexpr RecordNo First() { return RecordNo(1); }

  constexpr std::uint32_t value() const { return n_; }
  // True when a file of `count` records holds this record.
  constexpr bool In(std::uint32_t count) const { return n_ <= count; }
  // The record `k` places further on.
  constexpr RecordNo operator+(std::uint32_t k) const { return RecordNo(n_ + k); }
  constexpr RecordNo& operator++() {
    ++n_;
    return *this;
  }

  friend constexpr bool operator==(RecordNo, RecordNo) = default;
  friend constexpr auto operator<=>(RecordNo, RecordNo) = default;
  friend std::ostream& operator<<(std::ostream& out, RecordNo n) { return out << n.n_; }

 private:
  std::uint32_t n_;
};

// Reads record n of `file` into `out` (a record past the end is a FileError).
inline void ReadRecord(RecordFile& file, RecordNo n, std::span<std::uint8_t> out) {
  file.Read(n.value(), out);
}
// Writes `bytes` (one record, or a run of whole records) from record n on.
inline void WriteRecord(RecordFile& file, RecordNo n, std::span<const std::uint8_t> bytes) {
  file.Write(n.value(), bytes);
}
// Appends `bytes` at the end of `file`; the number of the (first) record written.
inline RecordNo AppendRecord(RecordFile& file, std::span<const std::uint8_t> bytes) {
  return RecordNo(file.Write(0, bytes));
}

}  // namespace morvek
