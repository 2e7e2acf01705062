// castle.dat: the names of the ten castle levels, installed by the sysop.
#include <array>

#include "db/mazes.h"
#include "db/record_codec.h"
#include "platform/files.h"

namespace morvek {
namespace {

// Both readers open the file through here, so the size check comes before any name is read.
std::unique_ptr<RecordFile> OpenCastleDat(Files& files, const Text& level_dir) {
  const Text path = level_dir + "castle.dat";
  auto file = files.OpenRecords(path.view(), kLevelNameSize, Files::Mode::kExisting);
  file->Count();  // a file that is not whole records is refused before any use
  return file;
}

// The level is itself the record number, counted from 1, with no offset.
Text ReadName(RecordFile& file, int level) {
  std::array<std::uint8_t, kLevelNameSize> bytes{};
  file.Read(static_cast<std::uint32_t>(level), bytes);
  return DecodeLevelName(bytes).text();
}

}  // namespace

std::array<std::uint8_t, kLevelNameSize> EncodeLevelName(const LevelName& name) {
  std::array<std::uint8_t, kLevelNameSize> bytes{};
  codec::Put(std::span<std::uint8_t>(bytes), 0, name);
  return bytes;
}

LevelName DecodeLevelName(std::span<const std::uint8_t, kLevelNameSize> bytes) {
  LevelName name;
  codec::Get(std::span<const std::uint8_t>(bytes), 0, name);
  return name;
}

// Uses one opening for all the names. Level 1 goes to index 0 and level 10 to index 9.
std::array<Text, kLevelCount> ReadLevelNames(Files& files, const Text& level_dir) {
  auto file = OpenCastleDat(files, level_dir);
  std::array<Text, kLevelCount> names;
  for (int level = 1; level <= kLevelCount; ++level) names[level - 1] = ReadName(*file, level);
  return names;
}

}  // namespace morvek
