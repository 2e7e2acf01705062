/*
 * Keeps the configuration on disk as a single record, with DecodeConfig and EncodeConfig
 * converting between its bytes and the settings.
 */
#include "setup/config_file.h"

#include <array>

namespace morvek {

std::optional<ConfigRecord> LoadConfigFile(Files& files) {
  if (!files.Exists(kConfigFileName)) return std::nullopt;
  auto file = files.OpenRecords(kConfigFileName, ConfigRecord::kSize, Files::Mode::kExisting);
  file->Count();  // refuses a file that is not a whole number of records
  std::array<std::uint8_t, ConfigRecord::kSize> bytes{};
  // Records are numbered from 1. An empty file passes the whole-record check above and fails at
  // this read instead.
  file->Read(1, bytes);
  return DecodeConfig(bytes);
}

void SaveConfigFile(Files& files, const ConfigRecord& config) {
  auto file = files.OpenRecords(kConfigFileName, ConfigRecord::kSize, Files::Mode::kCreate);
  file->Truncate();
  const auto bytes = EncodeConfig(config);
  file->Write(1, bytes);
  file->Close();
}

}  // namespace morvek
