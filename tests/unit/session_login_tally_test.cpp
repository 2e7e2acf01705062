// The log-in's tally of sources: its record bytes, and a table that is full or damaged.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "session/accounts.h"
#include "session/login_tally.h"
#include "support/game_fixture.h"

namespace morvek {
namespace {

TEST(LoginTally, RecordBytes) {
  SourceRecord r;
  r.address = "2001:db8::7";
  // Four different bytes, so the checks at 48 and 51 show that the low byte comes first. The value
  // is also past kMostCounted, which the check of the decoded count needs.
  r.failures = 0x01020304;
  r.last_failure_ms = 0x1122334455667788;
  // A negative time must keep its sign: -2 has FE as its low byte, at 60, and FF as its high byte,
  // at 67.
  r.last_check_ms = -2;
  r.accounts_full_ms = 0x0a0b0c0d;
  const auto b = EncodeSource(r);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[1], 11);
  EXPECT_EQ(std::string(b.begin() + 2, b.begin() + 13), "2001:db8::7");
  EXPECT_EQ(b[13], 0);
  EXPECT_EQ(b[48], 0x04);
  EXPECT_EQ(b[51], 0x01);
  EXPECT_EQ(b[52], 0x88);
  EXPECT_EQ(b[59], 0x11);
  EXPECT_EQ(b[60], 0xfe);
  EXPECT_EQ(b[67], 0xff);
  EXPECT_EQ(b[68], 0x0d);
  EXPECT_EQ(b[75], 0x00);
  const std::optional<SourceRecord> back = DecodeSource(b);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->address, r.address);
  EXPECT_EQ(back->failures, kMostCounted) << "a count past the file's limit reads as the limit";
  EXPECT_EQ(back->last_failure_ms, r.last_failure_ms);
  EXPECT_EQ(back->last_check_ms, -2);
  EXPECT_EQ(back->accounts_full_ms, r.accounts_full_ms);
  EXPECT_FALSE(DecodeSource({}).has_value()) << "an unused record";
}

TEST(LoginTally, AFullTableGivesUpTheQuietestAddress) {
  testing::TempGameDir dir;
  const auto files = MakePosixFiles();
  // Held until the test ends, over every opening of the table below.
  const auto lock = LockAccounts(*files, "accounts");
  {
    LoginTally tally(*files, "accounts.tally");
    for (std::uint32_t i = 0; i < kTallyRecords; ++i) {
      SourceRecord r = tally.Find("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), 0);
      CountFailure(r, 1000 + i);
      // r is a copy, so the counted failure reaches the table only through Store.
      tally.Store(r);
    }
  }
  EXPECT_EQ(dir.ReadFile("accounts.tally")->size(), kTallyRecords * kTallyRecordSize);
  EXPECT_EQ(std::filesystem::status("accounts.tally").permissions() & std::filesystem::perms::others_all,
            std::filesystem::perms::none)
      << "where callers come from is kept from other users";
  {
    // A new object, so the full table has to come from the file and not from the first one's
    // memory.
    LoginTally tally(*files, "accounts.tally");
    SourceRecord newcomer = tally.Find("203.0.113.5", 5000);
    CountFailure(newcomer, 5000);
    tally.Store(newcomer);
  }
  LoginTally again(*files, "accounts.tally");
  EXPECT_EQ(again.Find("203.0.113.5", 5000).failures, 1u);
  EXPECT_EQ(again.Find("10.0.0.0", 5000).failures, 0u) << "the quietest gave way";
  EXPECT_EQ(again.Find("10.0.0.1", 5000).failures, 1u);
  // An hour without a wrong password and an address's count is forgotten.
  EXPECT_EQ(again.Find("10.0.0.1", 1001 + kSourceQuietMs).failures, 0u);
  // The newcomer took over a record, so the file has not grown by one.
  EXPECT_EQ(dir.ReadFile("accounts.tally")->size(), kTallyRecords * kTallyRecordSize);
}

TEST(LoginTally, ADamagedTableStopsTheCall) {
  testing::TempGameDir dir;
  // Three bytes more than one record, so the size is no whole number of records.
  dir.WriteFile("accounts.tally", std::string(kTallyRecordSize + 3, '\0'));
  const auto files = MakePosixFiles();
  // The constructor itself throws, before an address is looked up.
  EXPECT_THROW(LoginTally(*files, "accounts.tally"), FileError);
}

}  // namespace
}  // namespace morvek
