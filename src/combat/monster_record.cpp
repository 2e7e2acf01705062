/*
 * Converts monster records to and from their file bytes and names the file of a level.
 */
#include "combat/monster_record.h"

#include "combat/fighter_codec.h"

namespace morvek {

// The argument carries only the type, so the field table can be had without a record at hand.
constexpr auto FieldsOf(std::type_identity<MonsterRecord>) {
  return codec::FighterFields<MonsterRecord>();
}

std::string MonsterFileName(int level) { return "LEVEL" + std::to_string(level % 10) + ".DAT"; }

std::array<std::uint8_t, MonsterRecord::kSize> EncodeMonster(const MonsterRecord& rec) {
  return codec::Encode(rec);
}

MonsterRecord DecodeMonster(std::span<const std::uint8_t, MonsterRecord::kSize> bytes) {
  return codec::Decode<MonsterRecord>(bytes);
}

}  // namespace morvek
