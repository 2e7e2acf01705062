/*
 * Slows repeated password tries and rations new accounts by the address they come from. The
 * constructor reads the whole table into memory; after that Find hands out a copy of a record, the
 * free functions judge or change that copy, and nothing is kept until Store puts it back in memory
 * and in the file.
 */
#include "session/login_tally.h"

#include <algorithm>
#include <limits>

#include "db/record_codec.h"
#include "session/account_file.h"

namespace morvek {
namespace {

constexpr std::size_t kKindOffset = 0;
constexpr std::size_t kLengthOffset = 1;
constexpr std::size_t kAddressOffset = 2;
constexpr std::size_t kFailuresOffset = 48;
constexpr std::size_t kLastFailureOffset = 52;
constexpr std::size_t kLastCheckOffset = 60;
constexpr std::size_t kAccountsFullOffset = 68;
constexpr std::uint8_t kAddress = 1;
constexpr std::int64_t kHourMs = 60 * 60 * 1000;

using Bytes = std::array<std::uint8_t, kTallyRecordSize>;

// When the record last did anything: the one that has done nothing for longest gives way.
std::int64_t LastActive(const SourceRecord& r) {
  return std::max({r.last_failure_ms, r.last_check_ms, r.accounts_full_ms});
}

// Whole milliseconds, rounded down: 4 an hour gives 900000. A per_hour of 0 would divide by zero,
// so both callers turn it away first.
std::int64_t AccountIntervalMs(int per_hour) { return kHourMs / per_hour; }

}  // namespace

Bytes EncodeSource(const SourceRecord& r) {
  Bytes b{};
  const std::size_t length = std::min(r.address.size(), kTallyAddressCapacity);
  b[kKindOffset] = kAddress;
  b[kLengthOffset] = static_cast<std::uint8_t>(length);
  std::copy_n(r.address.begin(), length, b.begin() + kAddressOffset);
  codec::Put(b, kFailuresOffset, r.failures);
  codec::Put(b, kLastFailureOffset, r.last_failure_ms);
  codec::Put(b, kLastCheckOffset, r.last_check_ms);
  codec::Put(b, kAccountsFullOffset, r.accounts_full_ms);
  return b;
}

std::optional<SourceRecord> DecodeSource(const Bytes& b) {
  if (b[kKindOffset] != kAddress) return std::nullopt;
  SourceRecord r;
  // A damaged length byte must not carry the read past the address and into the counters behind
  // it.
  const std::size_t length = std::min<std::size_t>(b[kLengthOffset], kTallyAddressCapacity);
  r.address.assign(b.begin() + kAddressOffset, b.begin() + kAddressOffset + length);
  codec::Get(b, kFailuresOffset, r.failures);
  // Keeps a damaged count within the range that TakeCheckTime casts to int.
  r.failures = std::min(r.failures, kMostCounted);
  codec::Get(b, kLastFailureOffset, r.last_failure_ms);
  codec::Get(b, kLastCheckOffset, r.last_check_ms);
  codec::Get(b, kAccountsFullOffset, r.accounts_full_ms);
  return r;
}

std::int64_t TakeCheckTime(SourceRecord& r, std::int64_t now_ms) {
  const int delay = FailureDelaySeconds(static_cast<int>(r.failures));
  if (delay == 0) return now_ms;
  // With a delay of 5 seconds, now at 10000 and the last check at 12000, this try gets 17000 and
  // another asked for at once gets 22000.
  const std::int64_t at = std::max(now_ms, r.last_check_ms) + delay * std::int64_t{1000};
  r.last_check_ms = at;
  return at;
}

void CountFailure(SourceRecord& r, std::int64_t now_ms) {
  r.failures = std::min(r.failures + 1, kMostCounted);
  r.last_failure_ms = now_ms;
}

bool MayMakeAccount(const SourceRecord& r, std::int64_t now_ms, int per_hour) {
  if (per_hour <= 0) return false;
  // Each account moves accounts_full_ms one interval on, and it may end at most an hour ahead of
  // now. At 4 an hour the first account brings it to 15 minutes ahead and the fourth to 60; a
  // fifth would make 75, so it must wait 15 minutes.
  return std::max(r.accounts_full_ms, now_ms) + AccountIntervalMs(per_hour) - now_ms <= kHourMs;
}

void CountNewAccount(SourceRecord& r, std::int64_t now_ms, int per_hour) {
  if (per_hour <= 0) return;
  r.accounts_full_ms = std::max(r.accounts_full_ms, now_ms) + AccountIntervalMs(per_hour);
}

LoginTally::LoginTally(Files& files, const std::string& dos_path)
    // Where callers come from is nobody else's business: the file is kept from other users.
    : file_(files.OpenRecords(dos_path, kTallyRecordSize, Files::Mode::kCreatePrivate)) {
  file_->LockWhole();
  std::uint32_t count = file_->Count();
  if (count < kTallyRecords) {
    // The whole table in one write: on a disk too full for it the file stays as it was.
    const std::vector<std::uint8_t> unused((kTallyRecords - count) * kTallyRecordSize, 0);
    file_->Write(0, unused);
    count = kTallyRecords;
  }
  records_.reserve(count);
  Bytes bytes{};
  for (std::uint32_t n = 1; n <= count; ++n) {
    file_->Read(n, bytes);
    records_.push_back(DecodeSource(bytes));
  }
}

SourceRecord LoginTally::Find(const std::string& address, std::int64_t now_ms) {
  for (const std::optional<SourceRecord>& r : records_) {
    if (!r || r->address != address) continue;
    SourceRecord found = *r;
    // Only the copy is cleared; the table and the file keep the old count until Store.
    if (found.failures > 0 && now_ms - found.last_failure_ms >= kSourceQuietMs) found.failures = 0;
    return found;
  }
  SourceRecord fresh;
  fresh.address = address;
  return fresh;
}

void LoginTally::Store(const SourceRecord& r) {
  // The table's size stands for "no place yet". An address's own record is sought before a free
  // place, or it could end up with two.
  std::size_t place = records_.size();
  for (std::size_t i = 0; i < records_.size() && place == records_.size(); ++i) {
    if (records_[i] && records_[i]->address == r.address) place = i;
  }
  for (std::size_t i = 0; i < records_.size() && place == records_.size(); ++i) {
    if (!records_[i]) place = i;
  }
  if (place == records_.size()) {
    std::int64_t oldest = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < records_.size(); ++i) {
      // No place is unused by now, so the dereference holds; of equally old records the first
      // gives way.
      if (LastActive(*records_[i]) < oldest) {
        oldest = LastActive(*records_[i]);
        place = i;
      }
    }
  }
  if (place == records_.size()) return;  // a table of no records
  records_[place] = r;
  // The file numbers its records from 1, the vector from 0.
  file_->Write(static_cast<std::uint32_t>(place + 1), EncodeSource(r));
}

}  // namespace morvek
