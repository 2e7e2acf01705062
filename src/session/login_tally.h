// What the log-in remembers of each place callers come from, shared by every node: the
// wrong passwords given from an address and the new accounts it made. The table is a file of
// fixed-size records beside the account file ("<accounts>.tally"), written whole when it is
// first used and changed record by record in place afterwards, so that a full disk never
// stops a count. It is read and changed only under the account file's lock.
//
// Record layout (little-endian), kTallyRecordSize bytes:
//   0  kind: 0 unused, 1 an address      1  length of the address text
//   2  the address text (canonical, or "unknown"), kTallyAddressCapacity bytes
//  48  wrong passwords (u32)              52  time of the last one (ms, i64)
//  60  the time the latest delayed check from there was given (ms, i64)
//  68  the new-account allowance: the time at which it is whole again (ms, i64)
//  76  4 bytes, zero
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace morvek {

inline constexpr std::size_t kTallyRecordSize = 80;
inline constexpr std::size_t kTallyAddressCapacity = 46;
inline constexpr std::uint32_t kTallyRecords = 1024;
// A source whose address the host did not know (a pipe, a local run): one for all of them.
inline constexpr char kUnknownSource[] = "unknown";
// The wrong passwords of an address are forgotten once it has given none for this long.
inline constexpr std::int64_t kSourceQuietMs = 60 * 60 * 1000;
inline constexpr std::uint32_t kMostCounted = 999999;

struct SourceRecord {
  std::string address;
  std::uint32_t failures = 0;
  std::int64_t last_failure_ms = 0;
  std::int64_t last_check_ms = 0;
  std::int64_t accounts_full_ms = 0;
};

std::array<std::uint8_t, kTallyRecordSize> EncodeSource(const SourceRecord& r);
// nullopt for an unused record.
std::optional<SourceRecord> DecodeSource(const std::array<std::uint8_t, kTallyRecordSize>& bytes);

// The time (ms) at which a password from this source may be checked: `now_ms` while it has
// earned no wait; else its wrong passwords' FailureDelaySeconds after now or after the check
// it was given last, whichever is later, so that the nodes take its tries one after another.
// That time becomes its latest check.
std::int64_t TakeCheckTime(SourceRecord& r, std::int64_t now_ms);
void CountFailure(SourceRecord& r, std::int64_t now_ms);
// New accounts: `per_hour` of them at once, then one every hour / `per_hour` as time passes;
// none when `per_hour` is 0.
bool MayMakeAccount(const SourceRecord& r, std::int64_t now_ms, int per_hour);
void CountNewAccount(SourceRecord& r, std::int64_t now_ms, int per_hour);

class LoginTally {
 public:
  // Opens the table at `dos_path`, making it (all its records at once) when it is missing or
  // short. The caller holds the account file's lock.
  LoginTally(Files& files, const std::string& dos_path);

  // The record of `address` as it stands at `now_ms` (its wrong passwords forgotten after a
  // quiet hour), or a fresh one.
  SourceRecord Find(const std::string& address, std::int64_t now_ms);
  // Writes the record in place: over its own, or in an unused place, or over the record
  // that has done nothing for longest.
  void Store(const SourceRecord& r);

 private:
  std::unique_ptr<RecordFile> file_;
  std::vector<std::optional<SourceRecord>> records_;
};

}  // namespace morvek
