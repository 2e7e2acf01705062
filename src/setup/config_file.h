// MORVEK.CFG as the editor reads and writes it: one record in the current directory.
#pragma once

#include <optional>

#include "platform/files.h"
#include "play/config_record.h"

namespace morvek {

inline constexpr std::string_view kConfigFileName = "morvek.cfg";

// The record, or nullopt when there is no file. A file that is not whole records, or
// holds none, is a FileError.
std::optional<ConfigRecord> LoadConfigFile(Files& files);
// Creates or truncates the file and writes the record as its only content.
void SaveConfigFile(Files& files, const ConfigRecord& config);

}  // namespace morvek
