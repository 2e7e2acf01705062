// The configuration record, made from its one field table.
#include "play/config_record.h"

#include <array>
#include <cstdint>
#include <type_traits>

#include "db/record_codec.h"

namespace morvek {

// Pairs each offset with the member stored there, so a new field needs an entry here as well as
// its member and offset. The reserved areas are listed too, which carries their bytes through a
// decode and a later encode. The type_identity argument only picks the record type; no
// ConfigRecord has to exist.
constexpr auto FieldsOf(std::type_identity<ConfigRecord>) {
  using R = ConfigRecord;
  using codec::Field;
  return codec::Table{
      Field{R::kCastleNameOffset, &R::CastleName},
      Field{R::kReserved1Offset, &R::Reserved1},
      Field{R::kSysopNameOffset, &R::SysopName},
      Field{R::kStartingCashOffset, &R::StartingCash},
      Field{R::kMovesPerDayOffset, &R::MovesPerDay},
      Field{R::kDaysBeforePurgeOffset, &R::DaysBeforePurge},
      Field{R::kTitleScreenCountOffset, &R::TitleScreenCount},
      Field{R::kAttackPhrase1Offset, &R::AttackPhrase1},
      Field{R::kAttackPhrase2Offset, &R::AttackPhrase2},
      Field{R::kAttackPhrase3Offset, &R::AttackPhrase3},
      Field{R::kDropfilePathOffset, &R::DropfilePath},
      Field{R::kLogFileOffset, &R::LogFile},
      Field{R::kDatabasePathOffset, &R::DatabasePath},
      Field{R::kAnsiPathOffset, &R::AnsiPath},
      Field{R::kLevelPathOffset, &R::LevelPath},
      Field{R::kMonsterPathOffset, &R::MonsterPath},
      Field{R::kReserved2Offset, &R::Reserved2},
  };
}

std::array<std::uint8_t, ConfigRecord::kSize> EncodeConfig(const ConfigRecord& c) {
  return codec::Encode(c);
}

// The span's fixed extent makes the length a precondition: the caller must have exactly 371 bytes
// in hand before this is called.
ConfigRecord DecodeConfig(std::span<const std::uint8_t, ConfigRecord::kSize> in) {
  return codec::Decode<ConfigRecord>(in);
}

// Members not assigned here keep their initialisers, so the reserved bytes are zero.
ConfigRecord DefaultConfig() {
  ConfigRecord c;
  c.CastleName = Text("The Castle");
  c.SysopName = Text("The Sysop");
  c.StartingCash = 500;
  c.MovesPerDay = 300;
  // Stored in a single byte, so the setting cannot exceed 255; the cash and moves above have two
  // bytes.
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
