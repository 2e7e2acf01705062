/*
 * Converts a trap record to and from its 269-byte image through one table of offsets and members
 * that both directions share.
 */
#include "shops/trap_record.h"

#include "db/record_codec.h"

namespace morvek {

constexpr auto FieldsOf(std::type_identity<TrapRecord>) {
  using R = TrapRecord;
  using codec::Field;
  // Each text takes a length byte plus 78 characters, so they start at 32, 111 and 190 and end at
  // byte 268.
  return codec::Table{
      Field{R::kTrapNoOffset, &R::TrapNo},         Field{R::kTrapNameOffset, &R::TrapName},
      Field{R::kTrapEffectOffset, &R::TrapEffect}, Field{R::kTrapLowOffset, &R::TrapLow},
      Field{R::kTrapHighOffset, &R::TrapHigh},     Field{R::kTrapText1Offset, &R::TrapText1},
      Field{R::kTrapText2Offset, &R::TrapText2},   Field{R::kTrapText3Offset, &R::TrapText3},
  };
}

std::array<std::uint8_t, TrapRecord::kSize> EncodeTrap(const TrapRecord& rec) {
  return codec::Encode(rec);
}

TrapRecord DecodeTrap(std::span<const std::uint8_t, TrapRecord::kSize> bytes) {
  return codec::Decode<TrapRecord>(bytes);
}

}  // namespace morvek
