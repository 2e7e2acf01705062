#include "database_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "commands.h"
#include "db/maze_record.h"
#include "db/mazes.h"
#include "db/player_record.h"
#include "platform/files.h"
#include "platform/posix_io.h"
#include "play/config_record.h"

namespace morvek::data {
namespace {

struct DatabaseFile {
  const char* name;
  std::size_t unit;  // the bytes of a whole record, or of a whole block of records
  const char* what;  // "record" or "block"
};

const DatabaseFile kFiles[] = {
    {"players.db", PlayerRecord::kSize, "record"},
    {"mazes.db", MazeRecord::kSize, "record"},
    {"playmaze.db", MazeRecord::kSize* kMazeBlockSize, "block"},
};

// The database directory of `game_dir`, or nullopt without a readable MORVEK.CFG.
std::optional<std::string> DatabaseDir(Files& files, const std::string& game_dir) {
  const std::optional<std::string> raw = files.ReadAll(game_dir + "/MORVEK.CFG");
  if (!raw || raw->size() < ConfigRecord::kSize) return std::nullopt;
  const ConfigRecord config = DecodeConfig(std::span<const std::uint8_t, ConfigRecord::kSize>(
      reinterpret_cast<const std::uint8_t*>(raw->data()), ConfigRecord::kSize));
  return config.DatabasePath.text().str();
}

// The size of the file at `path`, or nullopt when it is not a regular file.
std::optional<std::uint64_t> FileSize(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::string TornText(const DatabaseFile& f, std::uint64_t size) {
  return "not whole " + std::string(f.what) + "s: " + std::to_string(size) + " bytes, " +
         std::to_string(size % f.unit) + " past the last whole " + f.what + " of " +
         std::to_string(f.unit) + " bytes (morvek-data repair cuts them off)";
}

// Each database file that exists, with its host path.
template <class Visit>
void ForEachFile(const std::string& game_dir, Visit visit) {
  const auto files = MakePosixFiles();
  std::optional<std::string> db;
  try {
    db = DatabaseDir(*files, game_dir);
  } catch (const FileError&) {
    return;  // the configuration's own faults are reported by the content check
  }
  if (!db) return;
  // A copied game directory works on its own database, not the original's.
  const std::string dir = ChooseDir(game_dir, kDatabaseDir, ConfiguredDir(game_dir, *db)).path;
  for (const DatabaseFile& f : kFiles) {
    const std::string path = (std::filesystem::path(dir) / f.name).string();
    if (const auto size = FileSize(path)) visit(f, path, *size);
  }
}

bool SaveCopy(int fd, std::uint64_t size, const std::string& copy, std::string& why) {
  const int out = OpenFile(copy, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (out < 0) {
    why = "cannot make " + copy + ": " + std::strerror(errno);
    return false;
  }
  try {
    std::string buffer(65536, '\0');
    for (std::uint64_t done = 0; done < size;) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
      const std::size_t got = ReadFully(fd, buffer.data(), want, static_cast<off_t>(done), copy);
      // The file is held locked, so it cannot have shrunk: a short read is a damaged file.
      if (got < want) throw FileError{EIO, "read", copy};
      WriteFully(out, std::string_view(buffer.data(), got), -1, "write", copy, nullptr);
      done += got;
    }
    if (fsync(out) != 0) throw FileError{errno, "write", copy};
  } catch (const FileError& e) {
    why = "cannot write " + copy + ": " + std::strerror(e.error_number);
    close(out);
    unlink(copy.c_str());
    return false;
  }
  close(out);
  return true;
}

std::string FreeCopyName(const std::string& path) {
  std::string copy = path + ".torn";
  for (int n = 2; FileSize(copy) || access(copy.c_str(), F_OK) == 0; ++n) {
    copy = path + ".torn" + std::to_string(n);
  }
  return copy;
}

// Takes the file's write lock for the whole file, as the game's nodes do, waiting for them.
// False, with errno set, when it cannot be had.
bool LockWhole(int fd, const std::string& path) {
  try {
    LockRange(fd, F_WRLCK, 0, 0, path);
    return true;
  } catch (const FileError& e) {
    errno = e.error_number;
    return false;
  }
}

}  // namespace

void CheckDatabase(const std::string& game_dir, Faults& faults) {
  ForEachFile(game_dir, [&](const DatabaseFile& f, const std::string& path, std::uint64_t size) {
    if (size % f.unit != 0) AddFault(faults, path, TornText(f, size));
  });
}

Faults RepairDatabase(const std::string& game_dir, std::vector<std::string>& done) {
  Faults faults;
  ForEachFile(game_dir, [&](const DatabaseFile& f, const std::string& path, std::uint64_t) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      AddFault(faults, path, std::string("cannot open: ") + std::strerror(errno));
      return;
    }
    struct stat st;
    if (!LockWhole(fd, path) || fstat(fd, &st) != 0) {
      AddFault(faults, path, std::string("cannot lock: ") + std::strerror(errno));
      close(fd);
      return;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t whole = size - size % f.unit;
    std::string why;
    const std::string copy = FreeCopyName(path);
    if (whole == size) {
      // Whole (another node may have finished it meanwhile): nothing to do.
    } else if (!SaveCopy(fd, size, copy, why)) {
      AddFault(faults, path, why + "; nothing was cut");
    } else if (ftruncate(fd, static_cast<off_t>(whole)) != 0) {
      AddFault(faults, path, std::string("cannot cut: ") + std::strerror(errno));
    } else {
      done.push_back(path + ": cut " + std::to_string(size - whole) + " bytes of a torn " + f.what +
                     " off the end; the file as it was is " + copy);
    }
    close(fd);
  });
  return faults;
}

}  // namespace morvek::data
