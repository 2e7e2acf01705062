// Fixed-size records over one descriptor: whole-record pread/pwrite under record locks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/posix_io.h"

namespace morvek {

namespace {

class PosixRecordFile : public RecordFile {
 public:
  PosixRecordFile(int fd, bool writable, std::size_t record_size, std::string path,
                  DiskWrites* writes)
      : fd_(fd), writable_(writable), size_(record_size), path_(std::move(path)), writes_(writes) {
    struct stat st;
    if (fstat(fd_, &st) == 0) {
      device_ = st.st_dev;
      inode_ = st.st_ino;
    }
  }
  ~PosixRecordFile() override { CloseFile(fd_); }

  void Close() override {
    const int fd = fd_;
    fd_ = -1;
    // Linux frees the descriptor even when close is interrupted, so EINTR is no failure.
    if (fd >= 0 && close(fd) != 0 && errno != EINTR && wrote_) ThrowFileError(errno, "write", path_);
  }

  std::size_t RecordSize() const override { return size_; }

  std::uint32_t Count() override {
    if (whole_locked_) return CountLocked();
    ScopedLock lock(fd_, F_RDLCK, 0, 0, path_);
    return CountLocked();
  }

  void Read(std::uint32_t n, std::span<std::uint8_t> out) override {
    CheckBuffer(out.size(), "read");
    if (n == 0) ThrowFileError(EINVAL, "read record 0 of", path_);
    const off_t offset = Offset(n);
    std::size_t got;
    if (whole_locked_) {
      got = ReadFully(fd_, out.data(), size_, offset, path_);
    } else {
      ScopedLock lock(fd_, F_RDLCK, offset, static_cast<off_t>(size_), path_);
      got = ReadFully(fd_, out.data(), size_, offset, path_);
    }
    // A record past the end, or a last record cut short by a damaged file.
    if (got != size_) ThrowFileError(EIO, "read past the end of", path_);
  }

  std::uint32_t Write(std::uint32_t n, std::span<const std::uint8_t> record) override {
    if (record.empty() || record.size() % size_ != 0) ThrowFileError(EINVAL, "write", path_);
    if (!writable_) ThrowFileError(EACCES, "write", path_);
    const std::string_view bytes(reinterpret_cast<const char*>(record.data()), record.size());
    wrote_ = true;
    if (n == 0) {
      // Appending reads the size and writes past it: both under one exclusive lock.
      if (whole_locked_) return AppendLocked(bytes);
      ScopedLock lock(fd_, F_WRLCK, 0, 0, path_);
      return AppendLocked(bytes);
    }
    const off_t offset = Offset(n);
    if (whole_locked_) {
      WriteInPlace(bytes, offset);
    } else {
      // The lock spans every record of a run, so no reader sees part of it. A run that grows
      // the file locks to the end and past it, so that cutting it back after a failed write
      // never takes records another node wrote past the old end.
      const off_t length = offset + static_cast<off_t>(bytes.size()) > FileSize()
                               ? 0
                               : static_cast<off_t>(bytes.size());
      ScopedLock lock(fd_, F_WRLCK, length == 0 ? 0 : offset, length, path_);
      WriteInPlace(bytes, offset);
    }
    return n;
  }

  void Truncate() override {
    if (!writable_) ThrowFileError(EACCES, "truncate", path_);
    wrote_ = true;
    if (whole_locked_) return TruncateLocked();
    ScopedLock lock(fd_, F_WRLCK, 0, 0, path_);
    TruncateLocked();
  }

  bool Replaced() override {
    struct stat st;
    return fd_ < 0 || stat(path_.c_str(), &st) != 0 || st.st_dev != device_ ||
           st.st_ino != inode_;
  }

  void LockWhole() override {
    if (whole_locked_) return;
    // A read-only descriptor cannot hold a write lock; a shared one still keeps writers
    // out while this node reads.
    LockRange(fd_, writable_ ? F_WRLCK : F_RDLCK, 0, 0, path_);
    whole_locked_ = true;
  }

 private:
  off_t Offset(std::uint32_t n) const {
    return static_cast<off_t>(n - 1) * static_cast<off_t>(size_);
  }

  void CheckBuffer(std::size_t given, std::string_view operation) const {
    if (given != size_) ThrowFileError(EINVAL, operation, path_);
  }

  std::uint32_t CountLocked() {
    struct stat st;
    if (fstat(fd_, &st) != 0) ThrowFileError(errno, "stat", path_);
    const auto bytes = static_cast<std::uint64_t>(st.st_size);
    if (bytes % size_ != 0) ThrowFileError(EIO, "damaged (not whole records)", path_);
    return static_cast<std::uint32_t>(bytes / size_);
  }

  off_t FileSize() {
    struct stat st;
    if (fstat(fd_, &st) != 0) ThrowFileError(errno, "stat", path_);
    return st.st_size;
  }

  std::uint32_t AppendLocked(std::string_view bytes) {
    const std::uint32_t n = CountLocked() + 1;
    try {
      WriteFully(fd_, bytes, Offset(n), "write", path_, writes_);
    } catch (const FileError&) {
      // A full disk may have taken part of the new records: the file goes back to its old
      // whole records.
      CutBackTo(fd_, Offset(n));
      throw;
    }
    return n;
  }

  // Writes at `offset` under a lock the caller holds. When the write fails, the bytes it
  // covered get their old content back and a file it grew is cut back to its old size.
  void WriteInPlace(std::string_view bytes, off_t offset) {
    const off_t old_size = FileSize();
    std::string old;
    if (offset < old_size) {
      old.resize(static_cast<std::size_t>(
          std::min<off_t>(static_cast<off_t>(bytes.size()), old_size - offset)));
      old.resize(ReadFully(fd_, old.data(), old.size(), offset, path_));
    }
    try {
      WriteFully(fd_, bytes, offset, "write", path_, writes_);
    } catch (const FileError&) {
      try {
        // Bytes that were there already have their room on the disk.
        if (!old.empty()) WriteFully(fd_, old, offset, "write", path_, writes_);
      } catch (const FileError&) {
        // The first error is the one reported.
      }
      if (offset + static_cast<off_t>(bytes.size()) > old_size) CutBackTo(fd_, old_size);
      throw;
    }
  }

  void TruncateLocked() {
    while (ftruncate(fd_, 0) != 0) {
      if (errno != EINTR) ThrowFileError(errno, "truncate", path_);
    }
  }

  int fd_;
  bool writable_;
  std::size_t size_;
  std::string path_;
  DiskWrites* writes_;
  bool whole_locked_ = false;
  bool wrote_ = false;
  // The file the descriptor was opened on, which Replaced() looks for at path_.
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace

std::unique_ptr<RecordFile> MakePosixRecordFile(int fd, bool writable, std::size_t record_size,
                                                std::string path, DiskWrites* writes) {
  return std::make_unique<PosixRecordFile>(fd, writable, record_size, std::move(path), writes);
}

}  // namespace morvek
