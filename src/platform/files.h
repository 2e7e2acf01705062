// Files: DOS-style paths carried onto a POSIX file system, whole-record access with record
// locks, and text files. The only place that turns errno into a FileError.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_lock.h"

namespace morvek {

// A fatal file error: the program stops with a short report and nothing is saved.
struct FileError {
  int error_number = 0;  // errno, or EIO-like codes for a damaged file
  std::string operation;
  std::string path;
  std::string Message() const;
};

// A file of fixed-size records, addressed 1-based. Every call locks its span: shared to
// read, exclusive to write.
class RecordFile {
 public:
  virtual ~RecordFile() = default;
  virtual std::size_t RecordSize() const = 0;
  // Number of whole records; a size that is not a whole number of records is a FileError.
  virtual std::uint32_t Count() = 0;
  // Reads record n (1-based) into `out` (RecordSize bytes); a record past the end is a
  // FileError.
  virtual void Read(std::uint32_t n, std::span<std::uint8_t> out) = 0;
  // Writes record n; n = 0 appends. `record` may also hold a run of whole records, which go
  // to n, n + 1, ... in one write, so that a node killed meanwhile leaves all of them or
  // none. Returns the number of the (first) record written.
  virtual std::uint32_t Write(std::uint32_t n, std::span<const std::uint8_t> record) = 0;
  // Empties the file.
  virtual void Truncate() = 0;
  // Holds an exclusive lock on the whole file until the object is destroyed, for the
  // read-then-write sequences (a free slot, a free maze block).
  virtual void LockWhole() = 0;
  // Closes the file and releases its locks. After a write, a failure of the close is a
  // FileError (some file systems report a failed write only then); the destructor of a file
  // not closed this way closes it and drops such an error.
  virtual void Close() {}
};

class Files {
 public:
  virtual ~Files() = default;

  // The host path of a DOS path: "\" becomes "/", a leading drive letter is dropped,
  // relative paths stay relative to the game directory (the current directory). When the
  // file does not exist with that spelling, an existing entry whose name matches without
  // regard to case is used (directory components too).
  virtual std::string HostPath(std::string_view dos_path) = 0;

  // The host path of the file itself when `dos_path` names it through symbolic links (every
  // link followed): what is written beside it then goes beside the file, and a replaced file
  // stays where the links lead. The host path when nothing is to be followed or the file
  // does not exist.
  virtual std::string ResolvedPath(std::string_view dos_path) { return HostPath(dos_path); }

  // True when the file can be opened for reading.
  virtual bool Exists(std::string_view dos_path) = 0;
  // The whole file, or nullopt when it does not exist; other failures are FileErrors.
  virtual std::optional<std::string> ReadAll(std::string_view dos_path) = 0;
  // Replaces the file's content: written to a temporary name and renamed into place. A
  // symbolic link is followed: its file gets the content, and the link stays.
  virtual void WriteAll(std::string_view dos_path, std::string_view bytes) = 0;
  // Appends in one write under an exclusive lock, creating the file when missing.
  virtual void Append(std::string_view dos_path, std::string_view bytes) = 0;
  // Removes the file; a missing file is not an error.
  virtual void Remove(std::string_view dos_path) = 0;
  // Creates the file empty if that is possible; false (no error) when it is not.
  virtual bool TryCreate(std::string_view dos_path) = 0;

  enum class Mode { kExisting, kCreate, kCreatePrivate };
  // Opens a record file. kExisting: a missing file is a FileError; kCreate: created empty
  // when missing; kCreatePrivate: the same, but readable only by its owner and group.
  virtual std::unique_ptr<RecordFile> OpenRecords(std::string_view dos_path,
                                                  std::size_t record_size, Mode mode) = 0;

  // Locks that belong to one running node: an exclusive lock on `length` bytes from byte
  // `key` of the lock file at `dos_path` (created when missing), which goes away with the
  // process that holds it, however that process ends; two holders in one process exclude
  // each other too. Null at once when another holder has any of the bytes; a file that
  // cannot be opened or locked is a FileError.
  virtual std::unique_ptr<ByteLock> TryLockBytes(std::string_view dos_path, std::uint64_t key,
                                                 std::uint64_t length) = 0;
  // True when some holder (this process's other locks included) has byte `key` locked.
  virtual bool ByteLocked(std::string_view dos_path, std::uint64_t key) = 0;
};

// The write system call under the real side, so that a test can fill the disk at any write.
class DiskWrites {
 public:
  virtual ~DiskWrites() = default;
  // As pwrite(2) at `offset`, or write(2) at the descriptor's position when `offset` < 0:
  // the number of bytes written, or -1 with errno set.
  virtual long Write(int fd, const void* data, std::size_t size, std::int64_t offset) = 0;
};

// The real side, over the POSIX file system. A write that fails leaves the file as it was:
// an append is cut back to the old size, an overwrite gets its old bytes back, and a
// replaced file keeps its old content. `writes` (tests) stands for the write system calls;
// nullptr uses the real ones.
std::unique_ptr<Files> MakePosixFiles(DiskWrites* writes = nullptr);

// The host path of a DOS path as a program started in `dir` opens it (see Files::HostPath):
// a relative path is taken from `dir`.
std::string ResolveDosPathIn(std::string_view dir, std::string_view dos_path);

// Reads a text file's lines; CR LF and LF both end a line, a lone CR too. nullopt when the
// file does not exist.
std::optional<std::vector<std::string>> ReadTextLines(Files& files, std::string_view dos_path);
// Joins lines with CR LF, each line ended.
std::string JoinCrLf(const std::vector<std::string>& lines);

}  // namespace morvek
