// The configuration record, field by field.
#include "play/config_record.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace morvek {
namespace {

using Bytes = std::array<std::uint8_t, ConfigRecord::kSize>;
using View = std::span<const std::uint8_t, ConfigRecord::kSize>;

template <std::size_t N>
void PutString(Bytes& out, std::size_t offset, const PString<N>& field) {
  out[offset] = static_cast<std::uint8_t>(field.size());
  std::copy(field.text().begin(), field.text().end(), out.begin() + offset + 1);
}

void PutWord(Bytes& out, std::size_t offset, std::uint16_t value) {
  out[offset] = static_cast<std::uint8_t>(value & 0xFF);
  out[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The length byte is clamped to the capacity: a damaged record reads as the longest value
// the field can hold, never past its bytes.
template <std::size_t N>
PString<N> GetString(View in, std::size_t offset) {
  const std::size_t length = std::min<std::size_t>(in[offset], N);
  const auto* first = reinterpret_cast<const char*>(in.data() + offset + 1);
  return Text::Bytes(std::string_view(first, length));
}

std::uint16_t GetWord(View in, std::size_t offset) {
  return static_cast<std::uint16_t>(in[offset] | (in[offset + 1] << 8));
}

}  // namespace

Bytes EncodeConfig(const ConfigRecord& c) {
  Bytes out{};
  PutString(out, ConfigRecord::kCastleNameOffset, c.CastleName);
  out[ConfigRecord::kReserved1Offset] = c.reserved1;
  PutString(out, ConfigRecord::kSysopNameOffset, c.SysopName);
  PutWord(out, ConfigRecord::kStartingCashOffset, c.StartingCash);
  PutWord(out, ConfigRecord::kMovesPerDayOffset, c.MovesPerDay);
  out[ConfigRecord::kDaysBeforePurgeOffset] = c.DaysBeforePurge;
  out[ConfigRecord::kTitleScreenCountOffset] = c.TitleScreenCount;
  PutString(out, ConfigRecord::kAttackPhrase1Offset, c.AttackPhrase1);
  PutString(out, ConfigRecord::kAttackPhrase2Offset, c.AttackPhrase2);
  PutString(out, ConfigRecord::kAttackPhrase3Offset, c.AttackPhrase3);
  PutString(out, ConfigRecord::kDropfilePathOffset, c.DropfilePath);
  PutString(out, ConfigRecord::kLogFileOffset, c.LogFile);
  PutString(out, ConfigRecord::kDatabasePathOffset, c.DatabasePath);
  PutString(out, ConfigRecord::kAnsiPathOffset, c.AnsiPath);
  PutString(out, ConfigRecord::kLevelPathOffset, c.LevelPath);
  PutString(out, ConfigRecord::kMonsterPathOffset, c.MonsterPath);
  std::copy(c.reserved2.begin(), c.reserved2.end(), out.begin() + ConfigRecord::kReserved2Offset);
  return out;
}

ConfigRecord DecodeConfig(View in) {
  ConfigRecord c;
  c.CastleName = GetString<25>(in, ConfigRecord::kCastleNameOffset);
  c.reserved1 = in[ConfigRecord::kReserved1Offset];
  c.SysopName = GetString<25>(in, ConfigRecord::kSysopNameOffset);
  c.StartingCash = GetWord(in, ConfigRecord::kStartingCashOffset);
  c.MovesPerDay = GetWord(in, ConfigRecord::kMovesPerDayOffset);
  c.DaysBeforePurge = in[ConfigRecord::kDaysBeforePurgeOffset];
  c.TitleScreenCount = in[ConfigRecord::kTitleScreenCountOffset];
  c.AttackPhrase1 = GetString<15>(in, ConfigRecord::kAttackPhrase1Offset);
  c.AttackPhrase2 = GetString<15>(in, ConfigRecord::kAttackPhrase2Offset);
  c.AttackPhrase3 = GetString<15>(in, ConfigRecord::kAttackPhrase3Offset);
  c.DropfilePath = GetString<40>(in, ConfigRecord::kDropfilePathOffset);
  c.LogFile = GetString<52>(in, ConfigRecord::kLogFileOffset);
  c.DatabasePath = GetString<40>(in, ConfigRecord::kDatabasePathOffset);
  c.AnsiPath = GetString<40>(in, ConfigRecord::kAnsiPathOffset);
  c.LevelPath = GetString<40>(in, ConfigRecord::kLevelPathOffset);
  c.MonsterPath = GetString<40>(in, ConfigRecord::kMonsterPathOffset);
  std::copy_n(in.begin() + ConfigRecord::kReserved2Offset, c.reserved2.size(), c.reserved2.begin());
  return c;
}

ConfigRecord DefaultConfig() {
  ConfigRecord c;
  c.CastleName = Text("The Castle");
  c.SysopName = Text("The Sysop");
  c.StartingCash = 500;
  c.MovesPerDay = 300;
  c.DaysBeforePurge = 14;
  c.TitleScreenCount = 2;
  c.AttackPhrase1 = Text("hit");
  c.AttackPhrase2 = Text("smashed");
  c.AttackPhrase3 = Text("slashed");
  c.DropfilePath = Text("C:\\RA\\NODE1\\");
  c.LogFile = Text("MORVEK.LOG");
  return c;
}

}  // namespace morvek
