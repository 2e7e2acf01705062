/*
 * Converts gatekeeper records to and from their file bytes and builds the picture names of a
 * level.
 */
#include "combat/gate_record.h"

#include "combat/fighter_codec.h"

namespace morvek {

// The shared table takes its offsets from the record type: Offense sits at 26 here, after the
// 25-character name, but at 21 for a monster.
constexpr auto FieldsOf(std::type_identity<GatekeeperRecord>) {
  return codec::FighterFields<GatekeeperRecord>();
}

std::string GatekeeperPictureName(int level) {
  return "gatek" + std::to_string(level % 10) + ".ans";
}

std::string KeyPictureName(int level) { return "key" + std::to_string(level % 10) + ".ans"; }

std::array<std::uint8_t, GatekeeperRecord::kSize> EncodeGatekeeper(const GatekeeperRecord& rec) {
  return codec::Encode(rec);
}

GatekeeperRecord DecodeGatekeeper(std::span<const std::uint8_t, GatekeeperRecord::kSize> bytes) {
  return codec::Decode<GatekeeperRecord>(bytes);
}

}  // namespace morvek
