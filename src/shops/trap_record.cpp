/*
 * Converts a trap between its struct and the fixed-size record kept on disk. Both directions take
 * their positions from the same offset constants, so a field that moves or changes size must be
 * altered there and in both functions.
 */
#include "shops/trap_record.h"

#include "db/record_codec.h"

namespace morvek {

std::array<std::uint8_t, TrapRecord::kSize> EncodeTrap(const TrapRecord& rec) {
  using namespace codec;
  using R = TrapRecord;
  std::array<std::uint8_t, R::kSize> bytes{};
  std::span<std::uint8_t> out(bytes);
  PutU8(out, R::kTrapNoOffset, rec.TrapNo);
  PutString(out, R::kTrapNameOffset, rec.TrapName);
  PutU8(out, R::kTrapEffectOffset, rec.TrapEffect);
  PutU16(out, R::kTrapLowOffset, rec.TrapLow);
  PutU16(out, R::kTrapHighOffset, rec.TrapHigh);
  PutString(out, R::kTrapText1Offset, rec.TrapText1);
  PutString(out, R::kTrapText2Offset, rec.TrapText2);
  PutString(out, R::kTrapText3Offset, rec.TrapText3);
  return bytes;
}

TrapRecord DecodeTrap(std::span<const std::uint8_t, TrapRecord::kSize> bytes) {
  using namespace codec;
  using R = TrapRecord;
  std::span<const std::uint8_t> in(bytes);
  R rec;
  rec.TrapNo = GetU8(in, R::kTrapNoOffset);
  // The 25 characters and their length byte fill bytes 1 to 26, so the effect letter follows at
  // 27.
  rec.TrapName = GetString<25>(in, R::kTrapNameOffset);
  rec.TrapEffect = GetU8(in, R::kTrapEffectOffset);
  rec.TrapLow = GetU16(in, R::kTrapLowOffset);
  rec.TrapHigh = GetU16(in, R::kTrapHighOffset);
  // Each text takes 79 bytes with its length byte: they start at 32, 111 and 190 and end the
  // record at 269.
  rec.TrapText1 = GetString<78>(in, R::kTrapText1Offset);
  rec.TrapText2 = GetString<78>(in, R::kTrapText2Offset);
  rec.TrapText3 = GetString<78>(in, R::kTrapText3Offset);
  return rec;
}

}  // namespace morvek
